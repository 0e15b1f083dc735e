/*
 * Takes a learner through a quiz on one document: settings, generation, questions one by one, then
 * the score. The handlers change the members and call render, which alone decides which phase is
 * visible and what it shows. Generating and answering are coroutines that set _busy while they
 * wait, and the handlers check it so that no second request starts beside the first. Both work on
 * local copies and touch the page again only after checking that it still exists.
 */
#include "features/quiz/presentation/quiz_page.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/design_system/widgets/text_label.h"
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "core/session/account_guard.h"
#include "features/quiz/presentation/quiz_config_view.h"
#include "features/quiz/presentation/quiz_generator.h"
#include "features/quiz/presentation/quiz_question_view.h"
#include "features/quiz/presentation/quiz_result_view.h"
#include "features/quiz/presentation/quiz_style.h"
#include "features/study/study_providers.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/centered_scroll_column.h"
#include "shared/widgets/exclusive_column.h"
#include "shared/widgets/page_app_bar.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

const QString kQuizTitle = QStringLiteral("AI 出题测验");
// Names the polling interval, so it has to change together with QuizGenerator::kPollSeconds.
const QString kQuizGenerating = QStringLiteral("AI 正在出题，请稍候…（每 2 秒轮询一次）");
const QString kQuizNoArticles = QStringLiteral("请先在「章节与辅助阅读」中分析并等待完成，才能出题。");
const QString kQuizGenerateFailed = QStringLiteral("出题失败，请检查网络后重试");
const QString kQuizAnswerFailed = QStringLiteral("提交答案失败，请重试");
// Work of a quiz whose learner's session has ended: the sentence of the guard follows.
const QString kQuizGenerateStopped = QStringLiteral("出题失败：");
const QString kQuizAnswerStopped = QStringLiteral("提交答案失败：");
const QString kQuizRight = QStringLiteral("回答正确");
const QString kQuizWrong = QStringLiteral("回答错误");
const QString kQuizNext = QStringLiteral("下一题");
const QString kQuizShowResult = QStringLiteral("查看结果");
// Filled by renderQuestion with the position counted from 1, the number of questions and the label
// of the kind, so the first of five starts with "1 / 5".
const QString kQuizHeader = QStringLiteral("%1 / %2 · %3");

constexpr int kQuizMaxWidth = 760;

} // namespace

QuizPage::QuizPage(QString documentId, PageContext context, QWidget* parent)
    : QWidget(parent)
    , _documentId(std::move(documentId))
    , _context(context)
{
    setObjectName(QStringLiteral("QuizPage"));
    fillBackground(this, AppColors::color(AppColors::kPageBackground));
    setupView();
    if (_context.container) {
        // The chapters are the learner's told of last; a quiz under way stays its learner's, whose
        // guard refuses what is answered or taken in for them once they have gone, and says so.
        _learner = LearnerWatcher(*_context.container, this, [this] { articleIds(); });
    }
    // Starts loading the chapter list, if nothing keeps it loaded yet; it is read when needed.
    articleIds();
    render();
}

QuizPage::~QuizPage() = default;

// Chapters without a remote id are left out, as the service could not be asked about them; the
// rest keep their order, which also decides the default chapter.
std::vector<qint64> QuizPage::articleIdsOf(const std::vector<ChapterInfo>& chapters)
{
    std::vector<qint64> ids;
    for (const ChapterInfo& chapter : chapters) {
        if (chapter.remoteArticleId) {
            ids.push_back(*chapter.remoteArticleId);
        }
    }
    return ids;
}

void QuizPage::setupView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PageAppBar(kQuizTitle, _context.navigator, this));

    auto* scroll = new CenteredScrollColumn(kQuizMaxWidth, this);
    QVBoxLayout* column = scroll->column();
    _error = textLabel(QString(), AppTypography::Role::BodyMedium, QuizStyle::errorText(), scroll->content());
    _error->setObjectName(QStringLiteral("quizError"));
    _error->hide();
    column->addWidget(_error);

    // The four phases share this place and render shows one at a time; the error label stands
    // outside it and can be seen in any phase.
    _phases = new ExclusiveColumn(scroll->content());
    _config = new QuizConfigView(_phases);
    connect(_config, &QuizConfigView::countChosen, this, &QuizPage::chooseCount);
    connect(_config, &QuizConfigView::typeToggled, this, &QuizPage::toggleType);
    connect(_config, &QuizConfigView::articleChosen, this, &QuizPage::chooseArticle);
    connect(_config, &QuizConfigView::startClicked, this, &QuizPage::startGeneration);
    _phases->addView(_config);
    _generating = setupGenerating(_phases);
    _phases->addView(_generating);
    _question = new QuizQuestionView({ kQuizRight, kQuizWrong, true }, _phases);
    connect(_question, &QuizQuestionView::optionTapped, this, &QuizPage::answer);
    connect(_question, &QuizQuestionView::continueClicked, this, &QuizPage::next);
    _phases->addView(_question);
    _result = new QuizResultView(_phases);
    connect(_result, &QuizResultView::againClicked, this, &QuizPage::again);
    _phases->addView(_result);
    column->addWidget(_phases);
    layout->addWidget(scroll, 1);
}

QWidget* QuizPage::setupGenerating(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("quizGenerating"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 48, 0, 0);
    column->setSpacing(16);
    column->addWidget(new BusySpinner(36, 4, QuizStyle::accent(), box), 0, Qt::AlignHCenter);
    QLabel* text = textLabel(kQuizGenerating, AppTypography::Role::BodyMedium, QuizStyle::secondaryText(), box);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
    return box;
}

QString QuizPage::errorText() const
{
    return _errorText.value_or(QString());
}

// Reads what the provider holds now and does not wait: a list that is still loading or has failed
// counts as empty, as does a page without a container.
std::vector<qint64> QuizPage::articleIds() const
{
    if (!_context.container) {
        return {};
    }
    const auto chapters = _context.container->read(studyChaptersProvider({ _learner.key(), _documentId }));
    return chapters.valueOrNull() ? articleIdsOf(*chapters.valueOrNull()) : std::vector<qint64> {};
}

// Brings the widgets in line with the members; each change of state has to end with a call to it,
// or the screen stays as it was.
void QuizPage::render()
{
    _error->setText(errorText());
    _error->setVisible(_errorText.has_value());
    switch (_phase) {
    case Phase::config:
        _config->setState({ _count, _types, articleIds(), _chosenArticleId, _busy });
        _phases->setCurrentWidget(_config);
        break;
    case Phase::generating:
        _phases->setCurrentWidget(_generating);
        break;
    case Phase::quizzing:
        renderQuestion();
        _phases->setCurrentWidget(_question);
        break;
    case Phase::result:
        _result->setScore(_correctCount, int(_questions.size()));
        _phases->setCurrentWidget(_result);
        break;
    }
}

void QuizPage::renderQuestion()
{
    // Also covers an empty question list, for which the access below would be out of range.
    if (_index >= _questions.size()) {
        return;
    }
    const QuizQuestion& question = _questions[_index];
    // The question is set only when the serial has moved on, while the answer state below is set
    // on each render. The index would not do as a mark, since a second quiz starts at 0 again.
    if (_shownQuestionSerial != _questionSerial) {
        _shownQuestionSerial = _questionSerial;
        _question->setQuestion(kQuizHeader.arg(_index + 1).arg(_questions.size()).arg(questionTypeLabel(question.type)),
            question.stem, question.options);
    }
    // With five questions, index 4 is the last (4 + 1 >= 5), so the button leads to the result.
    const bool last = _index + 1 >= _questions.size();
    _question->setAnswer(_chosenOption, _answer, !_busy, last ? kQuizShowResult : kQuizNext);
}

void QuizPage::chooseCount(int count)
{
    _count = count;
    render();
}

// A second tap on a kind removes it; a new kind goes to the end, which keeps the order of choice.
void QuizPage::toggleType(QuestionType type)
{
    const auto found = std::find(_types.begin(), _types.end(), type);
    if (found == _types.end()) {
        _types.push_back(type);
    } else {
        _types.erase(found);
    }
    render();
}

void QuizPage::chooseArticle(qint64 articleId)
{
    _chosenArticleId = articleId;
    render();
}

void QuizPage::startGeneration()
{
    // Stops a second click from starting another generation while one is under way.
    if (_phase == Phase::config && !_busy) {
        generate();
    }
}

// Runs until its first wait within the click, so the generating phase is on screen before the
// service replies. It ends in the quizzing phase, or back at the settings with an error text.
QCoro::Task<> QuizPage::generate()
{
    const std::vector<qint64> ids = articleIds();
    if (ids.empty() || !_context.container) {
        _errorText = kQuizNoArticles;
        render();
        co_return;
    }
    if (!_chosenArticleId) {
        // The default is stored as the choice, so the settings show the same chapter when the
        // learner comes back to them.
        _chosenArticleId = ids.front();
    }
    _phase = Phase::generating;
    _errorText.reset();
    _busy = true;
    render();

    // The page can be closed during the wait, and this pointer then becomes null; the members must
    // not be used after the wait until it has been checked.
    QPointer<QuizPage> self = this;
    const qint64 articleId = *_chosenArticleId;
    const qint64 count = _count;
    // Left without a value when no kind is chosen, which stands for all kinds, as the title in the
    // settings says.
    std::optional<QStringList> types;
    if (!_types.empty()) {
        types.emplace();
        for (const QuestionType type : _types) {
            types->append(questionTypeServiceText(type));
        }
    }

    // The quiz is the learner's who starts it: its questions are asked for and answered with that
    // learner's client, and taken in only while that learner holds the session.
    const AccountGuard learner = _learner.key().guard();
    // Kept for the whole quiz, so that submitAnswer goes on with the learner who started it even
    // if the page's learner changes meanwhile.
    _quizLearner = learner;
    _quizRemote = _context.container->read(studyRemoteProvider(_learner.key()));
    QuizGenerator generator(_quizRemote, _context.container->read(clockProvider));
    std::optional<std::vector<QuizQuestion>> questions;
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<std::vector<QuizQuestion>>> generating
            = generator.generate(QPointer<QObject>(this), articleId, count, types);
        questions = co_await std::move(generating);
        // No questions means that the page has gone, so nothing of it may be touched here.
        if (!questions) {
            co_return;
        }
        // Throws if the session ended during the wait; the failure set by the handlers below then
        // wins over the questions already loaded.
        learner.requireToWrite();
    } catch (const StateError& error) {
        // The generator's own errors carry a sentence meant for the learner, so it is shown as it
        // is.
        failure = error.message();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The qualified name is needed because the page's own errorText() hides the free function.
        failure = AccountGuard::isAccountGone(error) ? kQuizGenerateStopped + kestrine::errorText(error)
                                                     : kQuizGenerateFailed;
    }
    if (!self) {
        co_return;
    }
    _busy = false;
    if (failure) {
        _phase = Phase::config;
        _errorText = failure;
    } else {
        _questions = std::move(*questions);
        _index = 0;
        _chosenOption.reset();
        _answer.reset();
        _correctCount = 0;
        // Makes renderQuestion show the new first question even though the index may be the same
        // as before.
        ++_questionSerial;
        _phase = Phase::quizzing;
    }
    render();
}

void QuizPage::answer(int optionIndex)
{
    // One answer for each question: taps are ignored while a request runs and once a result is in.
    // After a failed request there is no result, so the learner can tap again.
    if (_phase == Phase::quizzing && !_busy && !_answer) {
        submitAnswer(optionIndex);
    }
}

// While this waits, _answer is empty and next() does nothing, so the index still belongs to the
// question that was sent when the result arrives.
QCoro::Task<> QuizPage::submitAnswer(int optionIndex)
{
    if (_index >= _questions.size() || !_quizRemote) {
        co_return;
    }
    _chosenOption = optionIndex;
    _busy = true;
    render();

    QPointer<QuizPage> self = this;
    // The client, the guard and the question are copied, because the page and its members may be
    // gone before the request ends.
    const std::shared_ptr<StudyRemote> remote = _quizRemote;
    const AccountGuard learner = _quizLearner;
    const QuizQuestion question = _questions[_index];
    std::optional<AnswerResult> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<AnswerResult> sending = remote->answerQuestion(question.id, optionIndex, question.articleId);
        result = co_await std::move(sending);
        learner.requireToWrite();
    } catch (...) {
        // The guard can throw after the result has arrived; dropping it keeps such an answer from
        // being shown or counted.
        result.reset();
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    _busy = false;
    if (result) {
        _answer = result;
        // Counted here, once for each accepted result, and not in next(), so the score is complete
        // before the result phase opens.
        if (result->correct) {
            ++_correctCount;
        }
    } else {
        _errorText = AccountGuard::isAccountGone(failure) ? kQuizAnswerStopped + kestrine::errorText(failure)
                                                          : kQuizAnswerFailed;
    }
    render();
}

void QuizPage::next()
{
    // A question cannot be skipped: without a result the call does nothing.
    if (_phase != Phase::quizzing || !_answer) {
        return;
    }
    if (_index + 1 < _questions.size()) {
        ++_index;
        // The choice and the result belong to the question just left; kept, they would mark the
        // next one as answered and block its taps.
        _chosenOption.reset();
        _answer.reset();
        ++_questionSerial;
    } else {
        _phase = Phase::result;
    }
    render();
}

// Count, kinds and chapter are kept, so the settings come back as they were and the learner can
// start a similar quiz at once.
void QuizPage::again()
{
    _phase = Phase::config;
    _questions.clear();
    _index = 0;
    _correctCount = 0;
    render();
}

} // namespace kestrine
