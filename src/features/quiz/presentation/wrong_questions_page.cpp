/*
 * Runs the wrong-question book as a set of fields that handlers change and render turns into the
 * one view to show. Loading the list also stores the client it was asked with, and opening and
 * answering an entry go through that same client. Each request notes a generation number before it
 * waits and drops its outcome if the page is gone or the number has moved on. Leaving a review
 * loads the list anew.
 */
#include "features/quiz/presentation/wrong_questions_page.h"

#include "core/async/capture_async.h"
#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/design_system/widgets/text_label.h"
#include "core/errors/error_text.h"
#include "core/providers/provider_container.h"
#include "core/session/account_guard.h"
#include "features/quiz/presentation/quiz_question_view.h"
#include "features/quiz/presentation/quiz_style.h"
#include "features/quiz/presentation/wrong_question_card.h"
#include "features/study/study_providers.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/centered_scroll_column.h"
#include "shared/widgets/exclusive_column.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_app_bar.h"
#include "shared/widgets/retry_message.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kWrongTitle = QStringLiteral("错题本");
const QString kWrongRefresh = QStringLiteral("刷新");
const QString kWrongLoadFailed = QStringLiteral("错题本加载失败");
const QString kWrongRetry = QStringLiteral("重试");
const QString kWrongEmpty = QStringLiteral("暂无错题。作答错误的题目会自动进入这里。");
const QString kWrongOpenFailed = QStringLiteral("加载错题失败：");
const QString kWrongReviewHeader = QStringLiteral("错题复盘 · ");
const QString kWrongRight = QStringLiteral("这次答对了");
const QString kWrongStillWrong = QStringLiteral("仍未答对");
const QString kWrongBack = QStringLiteral("返回错题列表");

constexpr int kWrongMaxWidth = 760;

} // namespace

WrongQuestionsPage::WrongQuestionsPage(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    setObjectName(QStringLiteral("WrongQuestionsPage"));
    fillBackground(this, AppColors::color(AppColors::kPageBackground));
    setupView();
    // The watcher has to be in place before the first reload, because load picks the study client
    // by _learner.key().
    if (_context.container) {
        _learner = LearnerWatcher(*_context.container, this, [this] { learnerChanged(); });
    }
    reload();
}

WrongQuestionsPage::~WrongQuestionsPage() = default;

void WrongQuestionsPage::setupView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new PageAppBar(kWrongTitle, _context.navigator, this);
    _refresh = bar->addAction(icons::kRefresh, kWrongRefresh);
    _refresh->setObjectName(QStringLiteral("wrongRefreshButton"));
    connect(_refresh, &QToolButton::clicked, this, &WrongQuestionsPage::reload);
    layout->addWidget(bar);

    auto* scroll = new CenteredScrollColumn(kWrongMaxWidth, this);
    // Two levels: _modes switches between the list and the review, and _listStates, inside it,
    // between the spinner, the failure, the empty note and the entries.
    _modes = new ExclusiveColumn(scroll->content());
    _listStates = new ExclusiveColumn(_modes);
    _loading = topCentered(new BusySpinner(36, 4, QuizStyle::accent()), _listStates);
    _listStates->addView(_loading);
    auto* failure = new RetryMessage(kWrongLoadFailed, kWrongRetry);
    failure->retryButton()->setObjectName(QStringLiteral("wrongRetryButton"));
    connect(failure, &RetryMessage::retryClicked, this, &WrongQuestionsPage::reload);
    _failure = topCentered(failure, _listStates);
    _listStates->addView(_failure);
    _empty
        = topCentered(textLabel(kWrongEmpty, AppTypography::Role::BodyLarge, QuizStyle::secondaryText()), _listStates);
    _listStates->addView(_empty);
    _entries = new QWidget(_listStates);
    _entryColumn = new QVBoxLayout(_entries);
    _entryColumn->setContentsMargins(0, 0, 0, 0);
    _entryColumn->setSpacing(8);
    _listStates->addView(_entries);
    _modes->addView(_listStates);

    _review = new QuizQuestionView({ kWrongRight, kWrongStillWrong, false }, _modes);
    connect(_review, &QuizQuestionView::optionTapped, this, &WrongQuestionsPage::answer);
    connect(_review, &QuizQuestionView::continueClicked, this, &WrongQuestionsPage::backToList);
    _modes->addView(_review);

    scroll->column()->addWidget(_modes);
    layout->addWidget(scroll, 1);
}

QWidget* WrongQuestionsPage::currentListState() const
{
    return _listStates->currentWidget();
}

// Brings the widgets in line with the fields and is called after they change. An open entry wins
// over the list whatever state the list is in, and refreshing is off for as long as it is open.
void WrongQuestionsPage::render()
{
    _refresh->setEnabled(!_entry);
    if (_entry) {
        // setQuestion deletes and remakes the tiles, so it runs once per opened entry: the first
        // one raises the serial to 1 against a shown -1. A tap on a tile leads through submit back
        // to here while the tile is still emitting its signal, so remaking the tiles on each
        // render would delete the sender.
        if (_shownReviewSerial != _reviewSerial) {
            _shownReviewSerial = _reviewSerial;
            _review->setQuestion(kWrongReviewHeader + questionTypeLabel(_entry->type), _entry->stem, _entry->options);
        }
        _review->setAnswer(_chosenOption, _answer, !_busy, kWrongBack);
        _modes->setCurrentWidget(_review);
        return;
    }
    _modes->setCurrentWidget(_listStates);
    // Loading and error are ruled out first, so value() is read only when neither holds.
    if (_list.isLoading()) {
        _listStates->setCurrentWidget(_loading);
    } else if (_list.hasError()) {
        _listStates->setCurrentWidget(_failure);
    } else if (_list.value().empty()) {
        _listStates->setCurrentWidget(_empty);
    } else {
        // The cards are made once per load. Other renders, such as the one when a card is tapped,
        // keep the ones already there.
        if (_shownListGeneration != _listGeneration) {
            _shownListGeneration = _listGeneration;
            showEntries(_list.value());
        }
        _listStates->setCurrentWidget(_entries);
    }
}

void WrongQuestionsPage::showEntries(const std::vector<WrongQuestionItem>& items)
{
    for (WrongQuestionCard* card : _cards) {
        // deleteLater acts only once control is back in the event loop, so the old cards are
        // hidden now to keep them from showing next to the new ones.
        card->hide();
        card->deleteLater();
    }
    _cards.clear();
    for (const WrongQuestionItem& item : items) {
        auto* card = new WrongQuestionCard(item, _entries);
        const qint64 wrongId = item.wrongId;
        connect(card, &TappableCard::tapped, this, [this, wrongId] { openEntry(wrongId); });
        _entryColumn->addWidget(card);
        _cards.push_back(card);
    }
}

void WrongQuestionsPage::reload()
{
    load();
}

void WrongQuestionsPage::learnerChanged()
{
    // Whatever was under way for the learner who left is dropped when it comes.
    ++_openGeneration;
    _entry.reset();
    _chosenOption.reset();
    _answer.reset();
    // A submit that the raised generation drops returns before it reaches its own reset of _busy.
    _busy = false;
    reload();
}

QCoro::Task<> WrongQuestionsPage::load()
{
    if (!_context.container) {
        co_return;
    }
    // With two quick refreshes the first load holds 1 and the second 2; when the first answer
    // arrives, 1 no longer matches and it is dropped, even if it comes last.
    const int generation = ++_listGeneration;
    _list = AsyncValue<std::vector<WrongQuestionItem>>::loading();
    render();
    QPointer<WrongQuestionsPage> self = this;
    // The book of the learner the page was told of, asked with their token.
    const std::shared_ptr<StudyRemote> remote = _context.container->read(studyRemoteProvider(_learner.key()));
    _bookRemote = remote;
    QCoro::Task<AsyncValue<std::vector<WrongQuestionItem>>> listing = captureAsync(remote->listWrongQuestions());
    AsyncValue<std::vector<WrongQuestionItem>> loaded = co_await std::move(listing);
    // The page may be destroyed during the wait, so self is tested before _listGeneration, a
    // member, is read.
    if (!self || generation != _listGeneration) {
        co_return;
    }
    _list = std::move(loaded);
    render();
}

void WrongQuestionsPage::openEntry(qint64 wrongId)
{
    openRetry(wrongId);
}

// Asks the service for the entry again by its id. The old entry is cleared first, so the list
// stays on screen during the wait and after a failure, when a snack bar gives the reason. If
// another card is tapped meanwhile, only the later one opens.
QCoro::Task<> WrongQuestionsPage::openRetry(qint64 wrongId)
{
    if (!_bookRemote) {
        co_return;
    }
    const int generation = ++_openGeneration;
    _entry.reset();
    _chosenOption.reset();
    _answer.reset();
    render();
    QPointer<WrongQuestionsPage> self = this;
    // Holding its own reference keeps the client alive through the wait, even if a new load
    // replaces _bookRemote.
    const std::shared_ptr<StudyRemote> remote = _bookRemote;
    std::optional<WrongQuestionItem> entry;
    std::exception_ptr failure;
    try {
        QCoro::Task<WrongQuestionItem> asking = remote->retryWrong(wrongId);
        entry = co_await std::move(asking);
    } catch (...) {
        // The failure is kept rather than reported here, so that it passes the same check as a
        // success: a late one from an earlier tap shows no message.
        failure = std::current_exception();
    }
    if (!self || generation != _openGeneration) {
        co_return;
    }
    if (failure) {
        showSnackBar(kWrongOpenFailed + errorText(failure));
        co_return;
    }
    _entry = std::move(entry);
    _busy = false;
    // Raised even when the same entry is opened a second time, so its tiles start untouched again.
    ++_reviewSerial;
    render();
}

// Lets a tap through only while an entry is open, no answer is on its way and no verdict is in, so
// each question gets at most one verdict per opening.
void WrongQuestionsPage::answer(int optionIndex)
{
    if (_entry && !_busy && !_answer) {
        submit(optionIndex);
    }
}

QCoro::Task<> WrongQuestionsPage::submit(int optionIndex)
{
    // Checked before any field changes, so returning here leaves the review as it was, with _busy
    // still false.
    if (!_entry || !_entry->questionId || !_bookRemote) {
        co_return;
    }
    _chosenOption = optionIndex;
    _busy = true;
    render();
    QPointer<WrongQuestionsPage> self = this;
    // Noted but not raised, since the answer belongs to the review already open. It goes stale
    // when the learner changes or another entry is opened.
    const int generation = _openGeneration;
    const std::shared_ptr<StudyRemote> remote = _bookRemote;
    // Copied out because learnerChanged may reset _entry during the wait.
    const qint64 questionId = *_entry->questionId;
    const std::optional<qint64> articleId = _entry->articleId;
    std::optional<AnswerResult> result;
    try {
        QCoro::Task<AnswerResult> sending = remote->answerQuestion(questionId, optionIndex, articleId);
        result = co_await std::move(sending);
    } catch (...) {
    }
    if (!self || generation != _openGeneration) {
        co_return;
    }
    _busy = false;
    // After a failed request result is still empty: no verdict appears, the chosen option stays
    // set, and with _busy cleared the options can be tapped again.
    _answer = result;
    render();
}

void WrongQuestionsPage::backToList()
{
    // Cleared before reload, because render keeps showing the review for as long as _entry is set.
    // The fresh load picks up what the answer may have changed in the book.
    _entry.reset();
    _chosenOption.reset();
    _answer.reset();
    reload();
}

void WrongQuestionsPage::showSnackBar(const QString& text)
{
    // The host from the page's context comes first, then the one found from this widget; with
    // neither, the message is not shown.
    if (OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this)) {
        host->showSnackBar(text);
    }
}

} // namespace kestrine
