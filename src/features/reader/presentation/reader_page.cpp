/*
 * Joins the reader's parts: it watches the providers, keeps the text, selection and mode flags,
 * and hands them to the bar, the body, the actions and the tools. Changes mostly go through
 * scheduleRefresh() to refresh(), which reads the providers, picks one of four views and calls
 * showDocument(). Separately, restore() finds the opening position once; until it ends the body
 * shows a spinner under a working bar. Position reports go to ReaderProgress, which is flushed
 * when the application leaves the foreground, on going back and on destruction.
 */
#include "features/reader/presentation/reader_page.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/providers/clock_provider.h"
#include "features/annotations/annotation_providers.h"
#include "features/auth/auth_providers.h"
#include "features/documents/document_providers.h"
#include "features/reader/data/reading_store.h"
#include "features/reader/presentation/annotation_panel.h"
#include "features/reader/presentation/reader_annotation_actions.h"
#include "features/reader/presentation/reader_app_bar.h"
#include "features/reader/presentation/reader_body.h"
#include "features/reader/presentation/reader_opening.h"
#include "features/reader/presentation/reader_overlays.h"
#include "features/reader/presentation/reader_progress.h"
#include "features/reader/presentation/reader_state_views.h"
#include "features/reader/presentation/reader_tools.h"
#include "features/reader/presentation/reading_pane.h"
#include "features/reader/reader_providers.h"
#include "features/study/study_providers.h"

#include <QGuiApplication>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kestrine {

const QString ReaderPage::kOpenFailed = QStringLiteral("打开失败，重试");
const QString ReaderPage::kMissing = QStringLiteral("资料不存在或无权访问");
const QString ReaderPage::kRestoreFailed = ReaderBody::kRestoreFailed;
const QString ReaderPage::kQuoteLost = QStringLiteral("原文已变更，无法唯一定位该卡片；已恢复上次阅读位置。");
const QString ReaderPage::kSaveFailed = QStringLiteral("阅读位置保存失败，请稍后重试");

ReaderPage::ReaderPage(QString documentId, std::optional<qint64> offset, std::optional<QString> quote,
    PageContext context, QWidget* parent)
    : QWidget(parent)
    , _documentId(std::move(documentId))
    , _offset(offset)
    , _quote(std::move(quote))
    , _context(context)
{
    setObjectName(QStringLiteral("ReaderPage"));
    fillBackground(this, AppColors::color(AppColors::kPageBackground));
    Q_ASSERT(_context.container);

    // Opening: lifecycle, store and start of the reading time, the position, then the split.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &ReaderPage::applicationStateChanged);
    // The document, its annotations and chapters shown are the learner's told of last; the reading
    // position and time go to the learner the page was opened for.
    _learner = LearnerWatcher(*_context.container, this, [this] {
        // Nothing of the text shown before is read aloud, cut or quoted for the next learner.
        _text.clear();
        _selection = ReaderSelection {};
        // The subscriptions are keyed by learner, so they are replaced first; the queued refresh
        // then reads under the new key.
        watchLearnersData();
        scheduleRefresh();
    });
    _store = _context.container->read(readingStoreProvider(_learner.key()));
    // The save function holds the store and the document id itself, so a save that outlives the
    // page does not reach back into it.
    _progress = std::make_shared<ReaderProgress>(
        [store = _store, documentId = _documentId](qint64 offset) { return store->save(documentId, offset); },
        _context.container->read(clockProvider));
    _progress->setSaveFailedHandler([page = QPointer<ReaderPage>(this)]() {
        if (page) {
            page->showError(kSaveFailed);
        }
    });
    // The order matters: setupActions() uses the body made by setupStates() and the store read
    // above, and refresh() writes to the bar and the body.
    setupStates();
    setupActions();
    watchProviders();
    refresh();
    // The returned task is dropped here and on the next line. QCoro tasks start at once and run on
    // without their handle, so both coroutines guard themselves against the page's end.
    restore();
    _body->readRatio();
}

ReaderPage::~ReaderPage()
{
    // Closing: whatever finishes later uses only what is captured here, never the page.
    disconnect(qApp, nullptr, this, nullptr);
    _progress->cancelTimer();
    // Cleared before the flush, so a save that fails during closing has no page to report to.
    _progress->setSaveFailedHandler({});
    _progress->flush();
    // Uses the repository and chapters the last full refresh() kept, so the container is not read
    // during destruction.
    ReaderProgress::report(_lastRepository, _lastChapters, _progress->readingSeconds());
}

void ReaderPage::setupStates()
{
    _states = new QStackedLayout(this);
    _states->setContentsMargins(0, 0, 0, 0);
    // The first widget added to a stacked layout becomes the current one, so the page begins with
    // the spinner.
    _loadingView = readerSpinnerView(this);
    _states->addWidget(_loadingView);
    _failedView = readerRetryView(
        kOpenFailed, _context.navigator,
        [page = QPointer<ReaderPage>(this)]() {
            if (page) {
                // The key is read when the button is pressed, so a retry concerns the learner of
                // that moment.
                page->_context.container->invalidate(
                    learningDocumentProvider({ page->_learner.key(), page->_documentId }));
            }
        },
        this);
    _states->addWidget(_failedView);
    _missingView = readerNoticeView(kMissing, _context.navigator, this);
    _states->addWidget(_missingView);
    _readerView = setupReaderView();
    _states->addWidget(_readerView);
}

QWidget* ReaderPage::setupReaderView()
{
    auto* view = new QWidget(this);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _appBar = new ReaderAppBar(view);
    connect(_appBar, &ReaderAppBar::backRequested, this, &ReaderPage::startBack);
    connect(_appBar, &ReaderAppBar::assistedToggled, this, &ReaderPage::toggleAssisted);
    // _tools and _actions are still unset while these connections are made; setupActions() runs
    // later. The lambdas look them up, along with the current text and selection, when the signal
    // arrives.
    connect(_appBar, &ReaderAppBar::readAloudPressed, this, [this]() { _tools->readAloud(_text, _selection); });
    connect(_appBar, &ReaderAppBar::focusToggled, this, &ReaderPage::toggleFocus);
    connect(_appBar, &ReaderAppBar::menuChosen, this, &ReaderPage::menuChosen);
    column->addWidget(_appBar);

    _body = new ReaderBody(_documentId, _context, view);
    connect(_body, &ReaderBody::positionChanged, this, &ReaderPage::positionChanged);
    connect(_body, &ReaderBody::selectionReported, this, &ReaderPage::selectionChanged);
    connect(_body, &ReaderBody::addNoteRequested, this, [this]() { _actions->add(_text, _selection, false); });
    connect(_body, &ReaderBody::highlightRequested, this, [this]() { _actions->add(_text, _selection, true); });
    connect(_body, &ReaderBody::collectRequested, this, [this]() { _actions->collect(_text, _selection); });
    connect(_body, &ReaderBody::inkRequested, this, [this]() { _actions->ink(_text, _selection); });
    column->addWidget(_body, 1);
    return view;
}

void ReaderPage::setupActions()
{
    // The actions get the owner of the store, the learner the page was opened for, even if another
    // learner follows.
    _actions = new ReaderAnnotationActions(_documentId, _store->ownerId(), _context, this);
    _tools = new ReaderTools(_documentId, _context, this);
    connect(_tools, &ReaderTools::seekRequested, _body, &ReaderBody::seek);
    AnnotationPanel* panel = _body->annotationPanel();
    connect(panel, &AnnotationPanel::locateRequested, this,
        [this](const LearningAnnotation& annotation) { _body->seek(annotation.startOffset); });
    connect(panel, &AnnotationPanel::editRequested, _actions, &ReaderAnnotationActions::edit);
    connect(panel, &AnnotationPanel::deleteRequested, _actions, &ReaderAnnotationActions::remove);
    connect(panel, &AnnotationPanel::retryRequested, this, [this]() {
        _context.container->invalidate(documentAnnotationsProvider({ _learner.key(), _documentId }));
    });
}

void ReaderPage::watchProviders()
{
    ProviderContainer& container = *_context.container;
    const auto changed = [this](const auto&, const auto&) { scheduleRefresh(); };
    // Kept apart from the two subscriptions below, which do not depend on the learner and last as
    // long as the page.
    watchLearnersData();
    _subscriptions.push_back(container.listen(sessionControllerProvider, changed));
    _subscriptions.push_back(container.listen(readerTtsProvider, changed));
}

void ReaderPage::watchLearnersData()
{
    ProviderContainer& container = *_context.container;
    const auto changed = [this](const auto&, const auto&) { scheduleRefresh(); };
    const LearnersOwn<QString> document { _learner.key(), _documentId };
    // Drops the subscriptions of the previous learner; on the first call the list is empty.
    _learnersData.clear();
    _learnersData.push_back(container.listen(learningDocumentProvider(document), changed));
    _learnersData.push_back(container.listen(documentAnnotationsProvider(document), changed));
    _learnersData.push_back(container.listen(studyChaptersProvider(document), changed));
}

// Merges a burst of changes into one refresh: if the document, annotations and chapters all change
// before the event loop runs, the first call queues it and the other two return. Passing `this` as
// context discards the queued call if the page is destroyed first.
void ReaderPage::scheduleRefresh()
{
    if (_refreshQueued) {
        return;
    }
    _refreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            // Reset before refreshing, so that a change reported during refresh() can queue
            // another round.
            _refreshQueued = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void ReaderPage::refresh()
{
    ProviderContainer& container = *_context.container;
    const auto document = container.read(learningDocumentProvider({ _learner.key(), _documentId }));
    // An error counts as failure only when no new load is running. During a retry the page shows
    // the spinner, or the document if a value is still held.
    if (document.hasError() && !document.isLoading()) {
        _states->setCurrentWidget(_failedView);
        return;
    }
    if (!document.hasValue()) {
        _states->setCurrentWidget(_loadingView);
        return;
    }
    // The load succeeded but yielded no document, which is different from having no value yet.
    if (!document.value()) {
        _states->setCurrentWidget(_missingView);
        return;
    }
    const auto annotations = container.read(documentAnnotationsProvider({ _learner.key(), _documentId }));
    // Annotations or chapters that are loading or failed do not hold back the text: an empty list
    // stands in, and the panel is told of an annotation error separately.
    _annotations = annotations.valueOrNull().value_or(std::vector<LearningAnnotation>());
    _lastChapters = container.read(studyChaptersProvider({ _learner.key(), _documentId }))
                        .valueOrNull()
                        .value_or(std::vector<ChapterInfo>());
    // Kept together with the chapters for the destructor's last report.
    _lastRepository = container.read(studyRepositoryProvider(_learner.key()));
    const auto session = container.read(sessionControllerProvider).valueOrNull();
    // Level 3 is used while there is no session or no signed-in user.
    _userLevel = session && session->user ? session->user->englishLevel : 3;
    _notebookId = document.value()->notebookId;
    _body->annotationPanel()->setAnnotations(_annotations, annotations.hasError());
    showDocument(document.value()->title, document.value()->content);
    _states->setCurrentWidget(_readerView);
}

ReaderDecorations ReaderPage::currentDecorations() const
{
    ReaderDecorations decorations;
    // Generated highlights go in before the learner's annotations, and only in assisted mode.
    // Tokens stay empty unless grading is on.
    if (_assisted) {
        decorations.annotations = aiHighlights(_documentId, _text, _lastChapters, _assistedSince);
    }
    decorations.annotations.insert(decorations.annotations.end(), _annotations.begin(), _annotations.end());
    if (_graded) {
        decorations.tokens = chapterGradedTokens(_lastChapters);
    }
    decorations.userLevel = _userLevel;
    return decorations;
}

void ReaderPage::showDocument(const QString& title, const QString& text)
{
    _text = text;
    _appBar->setTitle(title);
    const ReaderTtsState speech = _context.container->read(readerTtsProvider);
    // State is filled by position, so the values must follow the order of its fields: assisted,
    // focus, graded, speaking, rate, hasRange, tooltip. Swapping two of the flags would still
    // compile.
    _appBar->setState({ _assisted, _focus, _graded, speech.speaking, speech.rate, _selection.isRange(),
        ReaderTools::readAloudTooltip(speech, _selection) });
    // The bar above is updated in any case; the body shows the failure first, then the spinner
    // while no opening position is known, then the text.
    if (_restoreFailed) {
        _body->showRestoreFailed();
    } else if (!_openedAt) {
        _body->showRestoring();
    } else {
        // The pending position is newer than the one the page opened at, so it is preferred. The
        // body uses it only when it makes the pane.
        _body->showText(_text, currentDecorations(), _progress->pendingOffset().value_or(*_openedAt));
    }
}

// Runs once, from the constructor. After the await the page may be gone, so both the failure path
// and the normal one test `self` before touching a member.
QCoro::Task<> ReaderPage::restore()
{
    QPointer<ReaderPage> self = this;
    ProviderContainer& container = *_context.container;
    ReaderOpening opening;
    try {
        QCoro::Task<ReaderOpening> finding
            = findReaderOpening(_store, container.read(documentRepositoryProvider(_learner.key())),
                container.read(studyRepositoryProvider(_learner.key())), _documentId, _offset, _quote,
                [self]() { return !self.isNull(); });
        opening = co_await std::move(finding);
    } catch (...) {
        if (self) {
            _restoreFailed = true;
            refresh();
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    if (opening.quoteLost) {
        // Queued, so the message appears after the refresh below has put the text in place, and is
        // dropped if the page goes first.
        QMetaObject::invokeMethod(
            this, [this]() { showError(kQuoteLost); }, Qt::QueuedConnection);
    }
    // Must be set before refresh(), since showDocument() keeps the spinner for as long as it is
    // empty.
    _openedAt = opening.offset;
    refresh();
}

void ReaderPage::positionChanged(qint64 offset)
{
    _progress->positionChanged(offset);
}

void ReaderPage::selectionChanged(const ReaderSelection& selection)
{
    _selection = selection;
    // Refreshes later rather than now, so the pane's signal returns before its text and
    // decorations are set again. The refresh updates the menu entries that need a range and the
    // read-aloud tooltip.
    scheduleRefresh();
}

void ReaderPage::applicationStateChanged(Qt::ApplicationState state)
{
    // Any state other than active counts as leaving, so the position is flushed and the reading
    // time reported on each such change.
    if (state == Qt::ApplicationActive) {
        return;
    }
    _progress->flush();
    reportReading();
}

// Reads the repository and chapters from the container as they are now; the destructor uses the
// copies kept by refresh() instead.
void ReaderPage::reportReading()
{
    ReaderProgress::report(_context.container->read(studyRepositoryProvider(_learner.key())),
        _context.container->read(studyChaptersProvider({ _learner.key(), _documentId }))
            .valueOrNull()
            .value_or(std::vector<ChapterInfo>()),
        _progress->readingSeconds());
}

void ReaderPage::startBack()
{
    goBack();
}

QCoro::Task<> ReaderPage::goBack()
{
    QPointer<ReaderPage> self = this;
    QCoro::Task<> flushing = _progress->flush();
    // Waits for the position to be flushed before leaving, so the page is still there while the
    // save runs. It may be closed by other means in the meantime, hence the test that follows.
    co_await std::move(flushing);
    if (!self || !_context.navigator) {
        co_return;
    }
    // With nothing to pop, as when the reader is the first page, it goes to the document's
    // notebook, whose id refresh() stored.
    if (_context.navigator->canPop()) {
        _context.navigator->pop();
    } else {
        _context.navigator->go(locations::notebook(_notebookId));
    }
}

void ReaderPage::menuChosen(const QString& value)
{
    // The tools get the first say and return true for a value they handled. What is left for this
    // page is grading and the four entries that need a range.
    if (_tools->run(value, { _text, _selection, _progress->pendingOffset(), _lastChapters })) {
        return;
    }
    if (value == QLatin1String("graded")) {
        _graded = !_graded;
        refresh();
    } else if (value == QLatin1String("highlight") || value == QLatin1String("add-note")) {
        _actions->add(_text, _selection, value == QLatin1String("highlight"));
    } else if (value == QLatin1String("ink")) {
        _actions->ink(_text, _selection);
    } else if (value == QLatin1String("collect")) {
        _actions->collect(_text, _selection);
    }
}

void ReaderPage::toggleAssisted()
{
    _assisted = !_assisted;
    if (_assisted) {
        // Taken anew each time assisted mode is switched on, so the generated highlights carry the
        // time of the latest switch.
        _assistedSince = _context.container->read(clockProvider)->now();
    }
    // The body swaps its side panel first; refresh() then rebuilds the decorations and the bar
    // from the same flag.
    _body->setAssisted(_assisted);
    refresh();
}

void ReaderPage::toggleFocus()
{
    _focus = !_focus;
    // The flag goes two ways: the body rearranges itself at once, and refresh() passes it to the
    // bar, which swaps the icon.
    _body->setFocusMode(_focus);
    refresh();
}

void ReaderPage::showError(const QString& message)
{
    readerSnackBar(_context, this, message);
}

} // namespace kestrine
