/*
 * Lists a document's chapters, lets the learner tick some and sends them for AI analysis, and
 * leads on to reading, quiz and cards. Subscriptions, ticks and coroutines change the members and
 * then call render(), which writes the widgets from them. Coroutines do the slow work:
 * ensureChapters once at the start, refreshTasks on each poll or press, submit after a
 * confirmation. They may outlive the page, so each holds a QPointer to it and checks that after a
 * wait before touching a member.
 */
#include "features/study/presentation/study_page.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/text_label.h"
#include "core/errors/error_text.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "features/documents/document_providers.h"
#include "features/notebooks/notebook_providers.h"
#include "features/study/domain/study_screen_rules.h"
#include "features/study/presentation/study_chapter_card.h"
#include "features/study/presentation/study_style.h"
#include "features/study/presentation/study_widget_helpers.h"
#include "features/study/study_providers.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/centered_scroll_column.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/linear_progress_bar.h"
#include "shared/widgets/page_app_bar.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kStudyTitle = QStringLiteral("章节与辅助阅读");
const QString kStudyRefreshTooltip = QStringLiteral("刷新任务");
const QString kStudyReviseTooltip = QStringLiteral("校对正文");
const QString kStudyLoadingTitle = QStringLiteral("加载中…");
const QString kStudyIntro = QStringLiteral("勾选章节后主动分析。完成章节可辅助阅读，其余章节仍可普通阅读。");
const QString kStudyListFailed = QStringLiteral("章节加载失败");
const QString kStudyStart = QStringLiteral("分析选中章节");
const QString kStudyStarting = QStringLiteral("提交中…");
const QString kStudyRead = QStringLiteral("进入阅读");
const QString kStudyQuiz = QStringLiteral("AI 出题测验");
const QString kStudyCards = QStringLiteral("查看卡片候选");
const QString kStudyEnsureFailed = QStringLiteral("章节加载失败，请返回重试");
const QString kStudyPollFailed = QStringLiteral("任务查询中断；已提交任务会继续运行，联网后可刷新。");
const QString kStudySubmitFailed = QStringLiteral("部分章节提交失败，已成功章节保留。请检查网络后重试失败章节。");
// Work of a learner whose session has ended: the sentence of the guard follows.
const QString kStudyPollStopped = QStringLiteral("任务查询中断：");
const QString kStudySubmitStopped = QStringLiteral("章节提交中断：");
const QString kStudyConfirmTitle = QStringLiteral("确认启动 AI 分析");
const QString kStudyConfirmCancel = QStringLiteral("取消");
const QString kStudyConfirmOk = QStringLiteral("确认分析");

constexpr int kStudyMaxWidth = 1000;

} // namespace

StudyPage::StudyPage(QString documentId, PageContext context, QWidget* parent)
    : QWidget(parent)
    , _documentId(std::move(documentId))
    , _context(context)
{
    study_widgets::setupPage(this, QStringLiteral("StudyPage"));
    // The widgets must exist before watch(), whose listeners call render().
    setupView();
    watch();
    render();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
        [this](Qt::ApplicationState state) { _lifecycle = state; });
    if (_context.container) {
        // ensureChapters waits until control is back in the event loop, after construction.
        // pollLoop runs only up to its first sleep here, so its first refresh comes one
        // kPollPeriod later.
        QTimer::singleShot(0, this, [this] { ensureChapters(); });
        pollLoop();
    }
}

void StudyPage::setupView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new PageAppBar(kStudyTitle, _context.navigator, this);
    _refreshAction = bar->addAction(StudyStyle::kRefreshIcon, kStudyRefreshTooltip);
    _refreshAction->setObjectName(QStringLiteral("refreshTasks"));
    connect(_refreshAction, &QToolButton::clicked, this, &StudyPage::startRefresh);
    _reviseAction = bar->addAction(StudyStyle::kEditNoteIcon, kStudyReviseTooltip);
    _reviseAction->setObjectName(QStringLiteral("reviseText"));
    connect(_reviseAction, &QToolButton::clicked, this, &StudyPage::startRevise);
    layout->addWidget(bar);

    auto* scroll = new CenteredScrollColumn(kStudyMaxWidth, this);
    QWidget* content = scroll->content();
    QVBoxLayout* column = scroll->column();
    column->setSpacing(10);
    _title = textLabel(kStudyLoadingTitle, AppTypography::Role::HeadlineSmall, StudyStyle::bodyText(), content);
    _title->setObjectName(QStringLiteral("studyTitle"));
    column->addWidget(_title);
    column->addWidget(textLabel(kStudyIntro, AppTypography::Role::BodyMedium, StudyStyle::secondaryText(), content));
    _error = textLabel(QString(), AppTypography::Role::BodyMedium, StudyStyle::errorText(), content);
    _error->setObjectName(QStringLiteral("studyError"));
    column->addWidget(_error);

    _loading = new LinearProgressBar(StudyStyle::accent(), StudyStyle::track(), content);
    column->addWidget(_loading);
    _loadFailed = textLabel(kStudyListFailed, AppTypography::Role::BodyMedium, StudyStyle::errorText(), content);
    _loadFailed->setObjectName(QStringLiteral("chaptersFailed"));
    column->addWidget(_loadFailed);
    _list = new QWidget(content);
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(8);
    column->addWidget(_list);
    setupButtons(content, column);
    layout->addWidget(scroll, 1);
}

void StudyPage::setupButtons(QWidget* parent, QVBoxLayout* column)
{
    auto* row = new QWidget(parent);
    auto* flow = new FlowLayout(row, 8, 8);
    flow->setContentsMargins(0, 8, 0, 0);
    // `slot` may be null: the navigation buttons pass nullptr and connect a lambda of their own,
    // which does nothing without a navigator. `add` holds references to locals, so it must not be
    // kept beyond this function.
    const auto add = [&](const QString& label, const char* name, ButtonVariant variant, void (StudyPage::*slot)()) {
        auto* button = new QPushButton(label, row);
        button->setObjectName(QString::fromLatin1(name));
        button->setMinimumHeight(40);
        setButtonVariant(button, variant);
        if (slot) {
            connect(button, &QPushButton::clicked, this, slot);
        }
        flow->addWidget(button);
        return button;
    };
    _startButton = add(kStudyStart, "startAnalysis", ButtonVariant::Filled, &StudyPage::startAnalysis);
    _readButton = add(kStudyRead, "openReader", ButtonVariant::Outlined, nullptr);
    connect(_readButton, &QPushButton::clicked, this, [this] {
        if (_context.navigator) {
            _context.navigator->push(locations::document(_documentId).read());
        }
    });
    _quizButton = add(kStudyQuiz, "openQuiz", ButtonVariant::Outlined, nullptr);
    connect(_quizButton, &QPushButton::clicked, this, [this] {
        if (_context.navigator) {
            _context.navigator->push(locations::document(_documentId).quiz());
        }
    });
    _cardsButton = add(kStudyCards, "openCards", ButtonVariant::Text, nullptr);
    connect(_cardsButton, &QPushButton::clicked, this, [this] {
        if (_context.navigator) {
            _context.navigator->push(locations::document(_documentId).cards());
        }
    });
    column->addWidget(row);
}

void StudyPage::watch()
{
    if (!_context.container) {
        return;
    }
    const auto onDocument = [this](const auto&, const AsyncValue<std::optional<LearningDocument>>& next) {
        // A state without a value, such as loading or an error, keeps the last document on screen;
        // an equal document is skipped, which saves a render.
        if (next.hasValue() && next.value() != _document) {
            _document = next.value();
            render();
        }
    };
    // watch() runs again from this callback. With `_learner` active by then, the repeat run skips
    // this block and only renews the two subscriptions, under the key `_learner` now gives.
    if (!_learner.isActive()) {
        // The document of the learner told of: another learner's is listened to anew.
        _learner = LearnerWatcher(*_context.container, this, [this] {
            _chaptersLoaded = false;
            _chapters.clear();
            watch();
        });
    }
    _documentSubscription
        = _context.container->listen(learningDocumentProvider({ _learner.key(), _documentId }), onDocument, true);
    const auto onChapters = [this](const auto&, const AsyncValue<std::vector<ChapterInfo>>& next) {
        // `_chaptersLoaded` stays true through a reload without a value, so the progress bar does
        // not come back. An error that still carries a value keeps the list. Loaded/failed run
        // like this: false/false shows the bar, true/false the list, and true/true, an error with
        // no value after a good load, the failure line alone.
        _chaptersLoaded = next.hasValue() || _chaptersLoaded;
        _chaptersFailed = next.hasError() && !next.hasValue();
        if (next.hasValue()) {
            _chapters = next.value();
        }
        render();
    };
    _chaptersSubscription
        = _context.container->listen(studyChaptersProvider({ _learner.key(), _documentId }), onChapters, true);
}

// Derives the whole view from the members: calling it again without a change gives the same view,
// and a changed member shows only after the next call.
void StudyPage::render()
{
    _title->setText(_document ? _document->title : kStudyLoadingTitle);
    _error->setText(errorText());
    _error->setVisible(_errorText.has_value());
    _reviseAction->setEnabled(documentLoaded());
    _startButton->setText(_submitting ? kStudyStarting : kStudyStart);
    _startButton->setEnabled(!_submitting && !_selection.isEmpty() && documentLoaded());
    _readButton->setEnabled(documentLoaded());
    _quizButton->setEnabled(documentLoaded());
    renderChapters();
}

void StudyPage::renderChapters()
{
    _loading->setVisible(!_chaptersLoaded && !_chaptersFailed);
    _loadFailed->setVisible(_chaptersFailed);
    _list->setVisible(_chaptersLoaded && !_chaptersFailed);
    // Cards are pooled by position and not tied to a chapter; the pool grows but does not shrink.
    // With 5 cards and 3 chapters, cards 3 and 4 are hidden; a later 6 chapters refill the five
    // and create one more. The signals carry the chapter's id, so these connections stay right
    // when a card changes chapter.
    while (_cards.size() < qsizetype(_chapters.size())) {
        auto* card = new StudyChapterCard(_list);
        connect(card, &StudyChapterCard::tickChanged, this, &StudyPage::tick);
        connect(card, &StudyChapterCard::menuChosen, this, &StudyPage::chooseMenu);
        _listLayout->addWidget(card);
        _cards << card;
    }
    for (qsizetype i = 0; i < _cards.size(); ++i) {
        StudyChapterCard* card = _cards[i];
        const bool used = i < qsizetype(_chapters.size());
        if (used) {
            const ChapterInfo& chapter = _chapters[size_t(i)];
            card->setChapter(chapter, _selection.contains(chapter.id), _submitting);
        }
        card->setVisible(used);
    }
}

QList<StudyChapterCard*> StudyPage::chapterCards() const
{
    // Leaves out the hidden spare cards at the end of the pool.
    return _cards.mid(0, qsizetype(_chapters.size()));
}

std::optional<ChapterInfo> StudyPage::chapter(const QString& chapterId) const
{
    // Gives a copy, which stays usable when the listener replaces `_chapters`; nullopt when the id
    // is not in the list.
    for (const ChapterInfo& chapter : _chapters) {
        if (chapter.id == chapterId) {
            return chapter;
        }
    }
    return std::nullopt;
}

QCoro::Task<> StudyPage::ensureChapters()
{
    QPointer<StudyPage> self = this;
    std::shared_ptr<StudyRepository> repository = _context.container->read(studyRepositoryProvider(_learner.key()));
    const QString documentId = _documentId;
    bool failed = false;
    try {
        QCoro::Task<> ensuring = repository->ensureChapters(documentId);
        co_await std::move(ensuring);
    } catch (...) {
        failed = true;
    }
    // Success sets nothing here: the chapters reach the page through the listener in watch().
    if (self && failed) {
        _errorText = kStudyEnsureFailed;
        render();
    }
}

QCoro::Task<> StudyPage::pollLoop()
{
    QPointer<StudyPage> self = this;
    const std::shared_ptr<Clock> clock = _context.container->read(clockProvider);
    // Nothing here cancels the sleep: after the page is destroyed the loop wakes once more, finds
    // `self` null and ends.
    while (self) {
        QCoro::Task<> sleeping = clock->sleep(kPollPeriod);
        co_await std::move(sleeping);
        if (!self) {
            co_return;
        }
        // Not awaited, so the sleeps keep their rhythm while a slow round runs; a round started
        // meanwhile returns at the `_refreshing` test.
        refreshTasks();
    }
}

void StudyPage::startRefresh()
{
    refreshTasks();
}

QCoro::Task<> StudyPage::refreshTasks()
{
    // A covered page (its stack shows another one) is hidden; a suspended application is paused.
    if (_refreshing || !_context.container || !isVisible() || _lifecycle == Qt::ApplicationSuspended) {
        co_return;
    }
    // No wait lies between the test above and this line, so two rounds cannot overlap.
    _refreshing = true;
    QPointer<StudyPage> self = this;
    std::shared_ptr<StudyRepository> repository = _context.container->read(studyRepositoryProvider(_learner.key()));
    // The loop needs its own copy: during a co_await the listener in watch() can assign
    // `_chapters`, which would invalidate the iterators.
    const std::vector<ChapterInfo> chapters = _chapters;
    std::exception_ptr failure;
    for (const ChapterInfo& chapter : chapters) {
        if (!chapterStateRules(chapter.state).polled) {
            continue;
        }
        try {
            const QString id = chapter.id;
            QCoro::Task<> refreshing = repository->refresh(id);
            co_await std::move(refreshing);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        // The first failure ends the round; the chapters after it are left for a later one.
        if (failure) {
            break;
        }
    }
    if (failure) {
        _errorText = AccountGuard::isAccountGone(failure) ? kStudyPollStopped + kestrine::errorText(failure)
                                                          : kStudyPollFailed;
    }
    _refreshing = false;
    render();
}

void StudyPage::tick(const QString& chapterId, bool ticked)
{
    // The selection is kept by chapter id in the page, so ticks survive cards being refilled in
    // another order. The render below also updates the start button, which needs a non-empty
    // selection.
    if (ticked) {
        _selection.insert(chapterId);
    } else {
        _selection.remove(chapterId);
    }
    render();
}

void StudyPage::startAnalysis()
{
    // Repeats the button's conditions, since submit() dereferences `_document` without a check of
    // its own.
    if (!_submitting && !_selection.isEmpty() && documentLoaded()) {
        submit();
    }
}

QCoro::Task<> StudyPage::submit()
{
    QPointer<StudyPage> self = this;
    // The chapters are sent for the learner who pressed, also when the confirmation is answered later.
    const AccountGuard learner = _learner.key().guard();
    std::shared_ptr<StudyRepository> repository = _context.container->read(studyRepositoryProvider(_learner.key()));
    std::shared_ptr<NotebookRepository> notebooks
        = _context.container->read(notebookRepositoryProvider(_learner.key()));
    const QString notebookId = _document->notebookId;
    std::optional<NotebookEntity> notebook;
    try {
        QCoro::Task<std::optional<NotebookEntity>> finding = notebooks->findById(notebookId);
        notebook = co_await std::move(finding);
    } catch (...) {
        // A failed lookup counts as a missing notebook; either way submit ends before it asks
        // anything.
        notebook.reset();
    }
    if (!self || !notebook) {
        co_return;
    }
    // Built once, in the list's order: selected ids that are not in `_chapters` drop out. The
    // question is made from the same chapters and `level` that are sent later, whatever is ticked
    // while the dialog is open.
    std::vector<ChapterInfo> chosen;
    for (const ChapterInfo& chapter : _chapters) {
        if (_selection.contains(chapter.id)) {
            chosen.push_back(chapter);
        }
    }
    const qint64 level = notebook->englishLevel;
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host || chosen.empty()) {
        co_return;
    }
    std::vector<AlertAction> actions { { kStudyConfirmCancel, ButtonVariant::Text, false },
        { kStudyConfirmOk, ButtonVariant::Filled, true } };
    const QString question = analysisConfirmationText(chosen, level);
    QCoro::Task<std::optional<std::any>> asking
        = showAlertDialog(*host, kStudyConfirmTitle, question, std::move(actions));
    std::optional<std::any> answer = co_await std::move(asking);
    // The pointer form of any_cast gives nullptr for a value of another type instead of throwing.
    // Confirming gives true; cancelling gives false and no answer gives nullptr, and both of these
    // end the submit.
    const bool* confirmed = answer ? std::any_cast<bool>(&*answer) : nullptr;
    if (!self || !confirmed || !*confirmed) {
        co_return;
    }
    // Set only after the confirmation, so a cancelled dialog leaves the page as it was. The render
    // below then disables the tick boxes, the chapter menus and the start button until the sending
    // is over.
    _submitting = true;
    _errorText.reset();
    render();
    for (const ChapterInfo& chapter : chosen) {
        std::exception_ptr failure;
        try {
            // Checked before each chapter, because the session can end during the wait for the one
            // before. It stands inside the try so that a throw from it is handled like one from
            // start().
            learner.require();
            const QString id = chapter.id;
            QCoro::Task<> starting = repository->start(id, level);
            co_await std::move(starting);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        if (failure && AccountGuard::isAccountGone(failure)) {
            // The rest were chosen by a learner who has gone: none of them is sent.
            _errorText = kStudySubmitStopped + kestrine::errorText(failure);
            render();
            break;
        }
        // Other failures do not stop the loop, and only chapters that were sent lose their tick.
        // With A, B and C chosen and B failing, A and C are unticked, B stays ticked under the
        // error, and the next press sends B again.
        if (failure) {
            _errorText = kStudySubmitFailed;
        } else {
            _selection.remove(chapter.id);
        }
        render();
    }
    _submitting = false;
    render();
    // Asks for the new states now instead of after the next sleep.
    refreshTasks();
}

} // namespace kestrine
