#include "app/vellumix_app.h"

#include "app/app_builder.h"
#include "app/app_providers.h"
#include "app/app_theme.h"
#include "app/frame_callbacks.h"
#include "app/login_expired_prompt.h"
#include "app/routing/router_view.h"
#include "app/startup_signal.h"
#include "app/startup_update_check.h"
#include "core/async/with_timeout.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/navigation/app_scope.h"
#include "core/navigation/leave_guards.h"
#include "core/navigation/locations.h"
#include "core/providers/clock_provider.h"
#include "core/storage/restore_stops.h"
#include "features/books/data/book_imports.h"
#include "features/books/presentation/unfinished_books_notice.h"
#include "features/notes/presentation/editor/notes_before_close.h"
#include "platform/ending_without_asking.h"
#include "shared/held_work/held_drafts_notice.h"
#include "shared/widgets/offline_banner.h"
#include "shared/widgets/overlay_host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QMouseEvent>
#include <QSessionManager>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrine {

namespace {
Q_LOGGING_CATEGORY(lcApp, "kestrine.app", QtWarningMsg)
}

const QString VellumixApp::kTitle = QStringLiteral("Kestrine 澄笺");

VellumixApp::VellumixApp(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _router(container.read(appRouterProvider))
{
    setObjectName(QStringLiteral("vellumixApp"));
    setWindowTitle(kTitle);
    fillBackground(this, AppTheme::light().pageBackground());

    // The router's whole output: the root navigator, with the overlay host above all its pages.
    auto* routerOutput = new QWidget(this);
    routerOutput->setObjectName(QStringLiteral("routerOutput"));
    auto* outputLayout = new QVBoxLayout(routerOutput);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    _overlays = new OverlayHost(container.read(clockProvider), routerOutput);
    new AppScope(PageContext { &_container, _router.get(), _overlays }, this);
    _routerView = new RouterView(*_router, context(), &rootNavigatorKey, routerOutput);
    outputLayout->addWidget(_routerView);
    _overlays->raise();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    OfflineBanner* frame = buildApplicationFrame(_container, routerOutput);
    layout->addWidget(frame);

    _frameCallbacks = new FrameCallbacks(this);
    afterFirstPage([banner = QPointer<OfflineBanner>(frame)]() {
        if (banner) {
            banner->startWatching();
        }
    });
    // Books an earlier run left unfinished are completed or removed, and the learner told: only
    // cards made before this run (a book being added now has no card yet, but a card others write
    // meanwhile is theirs).
    afterFirstPage([self = QPointer<VellumixApp>(this), started = QDateTime::currentDateTimeUtc()]() {
        if (self) {
            repairUnfinishedBooksAtStart(self->context(), started);
        }
    });
    // Each learner hears, when they use the application, of the unsaved work kept for them as drafts.
    afterFirstPage([self = QPointer<VellumixApp>(this)]() {
        if (self) {
            new HeldDraftsNotice(self->context(), self->_overlays);
        }
    });

    // The login-expired prompt and the start-up update check never show their dialogs together.
    _startupUpdateCheck = new StartupUpdateCheck(*this, [this]() { return _loginPrompt && _loginPrompt->isShowing(); });
    _loginPrompt
        = new LoginExpiredPrompt(*this, [this]() { return _startupUpdateCheck && _startupUpdateCheck->isRunning(); });
    _startupUpdateCheck->start();

    StartupSignal::watch(*this);

    // The desktop session ends: nobody will answer a question, so what the notes could not write
    // waits in the recovery folder, and the closes that follow ask nothing.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        platform::markEndingWithoutAsking();
        keepUnwrittenNotes();
    });
    // Ended from elsewhere while the view still lives: nothing waits for the book imports then, but
    // none goes on to store half a book (what they wrote is removed at the next start).
    connect(qApp, &QCoreApplication::aboutToQuit, this, &VellumixApp::keepUnwrittenNotes);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { _container.read(bookImportsProvider)->stopAllNow(); });
    // A restore's extraction would hold the end (which waits for the thread pool) until its archive
    // was out; stopped, it removes what it extracted, and the library stays as it was.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { _container.read(restoreStopsProvider)->stopAll(); });

    for (const QKeySequence& keys : { QKeySequence(QKeySequence::Back), QKeySequence(Qt::Key_Back) }) {
        auto* back = new QShortcut(keys, this);
        back->setContext(Qt::WindowShortcut);
        connect(back, &QShortcut::activated, this, &VellumixApp::systemBack);
    }
}

void VellumixApp::systemBack()
{
    maybePop(*_router);
}

void VellumixApp::mousePressEvent(QMouseEvent* event)
{
    // Reaches here when the widget under the pointer did not take the button.
    if (event->button() == Qt::BackButton) {
        systemBack();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void VellumixApp::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_watchedWindow != window()) {
        if (_watchedWindow) {
            _watchedWindow->removeEventFilter(this);
        }
        _watchedWindow = window();
        _watchedWindow->installEventFilter(this);
    }
}

bool VellumixApp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _watchedWindow && event->type() == QEvent::Close && !closeAllowed()) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool VellumixApp::closeAllowed()
{
    if (platform::isEndingWithoutAsking()) {
        // Once per end: the closes that come while the pages keep, or that close at last, find the
        // notes' texts kept already.
        if (!_keepingBeforeEnd && !_closeConfirmed) {
            keepUnwrittenNotes();
        }
        // Nobody will answer a leave routine's question, and the end must go on: the pages keep
        // what they hold without asking, then the window closes.
        if (_closeConfirmed || !LeaveGuards::of(*_router).anyKeeps()) {
            return importsEnded();
        }
        if (!_keepingBeforeEnd) {
            closeOnceKept();
        }
        return false;
    }
    // Closing the window is a way of leaving the shown page: a page that must save first refuses,
    // runs its leave routine, and the window stays open.
    if (!LeaveGuards::of(*_router).leaveAllowed()) {
        return false;
    }
    if (_closeConfirmed) {
        return importsEnded();
    }
    // A second close while the notes are written, or while their question shows, changes nothing.
    if (_closingAfterNotes) {
        return false;
    }
    if (!notesHoldUnwrittenText(_container)) {
        return importsEnded();
    }
    closeOnceNotesAreWritten();
    return false;
}

bool VellumixApp::importsEnded()
{
    if (_importsSettled || !_container.read(bookImportsProvider)->any()) {
        _importsSettled = false;
        return true;
    }
    if (!_stoppingImports) {
        closeOnceImportsEnd();
    }
    return false;
}

QCoro::Task<> VellumixApp::closeOnceImportsEnd()
{
    const QPointer<VellumixApp> self = this;
    _stoppingImports = true;
    // The last step of every end: the window is going to close. Each import stops and removes what
    // it wrote; one that has not ended by the end's limit is given up (the next start removes what
    // it leaves).
    auto stopping = _container.read(bookImportsProvider)->stopAll(_container.read(clockProvider), kKeepBeforeEndLimit);
    const bool ended = co_await std::move(stopping);
    if (!self) {
        co_return;
    }
    if (!ended) {
        qCWarning(lcApp) << "the program ends while a book import still removes what it wrote";
    }
    _stoppingImports = false;
    _importsSettled = true;
    closeConfirmed();
}

QCoro::Task<> VellumixApp::closeOnceNotesAreWritten()
{
    const QPointer<VellumixApp> self = this;
    _closingAfterNotes = true;
    auto settling = notesReadyToClose(QPointer<ProviderContainer>(&_container), _overlays);
    const bool ready = co_await std::move(settling);
    if (!self) {
        co_return;
    }
    if (ready) {
        closeConfirmed();
    } else {
        _closingAfterNotes = false;
    }
}

QCoro::Task<> VellumixApp::closeOnceKept()
{
    const QPointer<VellumixApp> self = this;
    _keepingBeforeEnd = true;
    // Whatever the pages do (fail, throw, never end), the end goes on: nobody is there to end it
    // otherwise, and every later close would wait for this one.
    std::optional<bool> kept;
    try {
        auto keeping = withTimeout(
            LeaveGuards::of(*_router).keepWithoutAsking(), _container.read(clockProvider), kKeepBeforeEndLimit);
        kept = co_await std::move(keeping);
    } catch (...) {
        kept = false;
    }
    if (!self) {
        co_return;
    }
    if (!kept) {
        qCWarning(lcApp) << "the program ends while a page still keeps what it holds";
    } else if (!*kept) {
        qCWarning(lcApp) << "the program ends with what a page could not keep";
    }
    closeConfirmed();
}

void VellumixApp::closeConfirmed()
{
    // On the next turn: when what came before ended at once, this runs inside the window's own close,
    // and a window ignores a close asked for while it is closing, so the program would never end.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Until now a close meanwhile waits for this one rather than starting the checks anew.
            _keepingBeforeEnd = false;
            _closingAfterNotes = false;
            const QPointer<VellumixApp> self = this;
            const QPointer<QWidget> window = _watchedWindow;
            if (!window) {
                return;
            }
            _closeConfirmed = true;
            // Closing may end the run and this view with it.
            window->close();
            if (self) {
                _closeConfirmed = false;
            }
        },
        Qt::QueuedConnection);
}

void VellumixApp::keepUnwrittenNotes()
{
    rescueUnwrittenNotes(_container);
}

VellumixApp::~VellumixApp()
{
    // The pages go before the router they belong to.
    delete _routerView;
    _routerView = nullptr;
}

PageContext VellumixApp::context() const
{
    return PageContext { &_container, _router.get(), _overlays };
}

LoginExpiredPrompt* VellumixApp::loginPrompt() const
{
    return _loginPrompt;
}

StartupUpdateCheck* VellumixApp::startupUpdateCheck() const
{
    return _startupUpdateCheck;
}

void VellumixApp::afterNextFrame(std::function<void()> callback)
{
    _frameCallbacks->add(std::move(callback));
}

void VellumixApp::afterFirstPage(std::function<void()> callback)
{
    // Started on the turn after that frame's own callbacks, which it would otherwise hold up.
    auto afterFrame = [this, callback = std::move(callback)]() {
        afterNextFrame([this, callback]() { QTimer::singleShot(0, this, callback); });
    };
    if (_router->location() != locations::splash()) {
        afterFrame();
        return;
    }
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(_router.get(), &AppRouter::changed, this, [this, waiting, afterFrame = std::move(afterFrame)]() {
        if (_router->location() != locations::splash()) {
            disconnect(*waiting);
            afterFrame();
        }
    });
}

} // namespace kestrine
