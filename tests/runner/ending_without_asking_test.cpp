// An end nobody answers (SIGTERM) through the runner's own handling, with the root view as the
// engine's view: the pages keep what they hold, and the run ends whatever a keep routine does.
#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/async/completion.h"
#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/navigation/leave_guards.h"
#include "core/navigation/locations.h"
#include "core/providers/clock_provider.h"
#include "engine.h"
#include "platform/plugin_registrar.h"
#include "qt_window_system.h"
#include "runner/watched_run.h"
#include "support/app_harness.h"
#include "support/ending_mark.h"
#include "support/fake_clock.h"
#include "support/wait.h"
#include "termination_requests.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

namespace kestrine::runner {
namespace {

// Qt draws every frame as it comes: the next one counts as drawn on the next turn.
class EndingEngine final : public Engine {
public:
    platform::PluginRegistrar& pluginRegistry() override { return _registry; }
    void reloadSystemFonts() override { }
    void setNextFrameCallback(std::function<void()> callback) override
    {
        QTimer::singleShot(0, qApp, std::move(callback));
    }

private:
    platform::PluginRegistrar _registry;
};

// The root view, made beforehand, as the engine's view.
class EndingViewController final : public ViewController {
public:
    EndingViewController(QtWindowSystem& windows, VellumixApp* app)
        : _view(new QWidget())
    {
        auto* layout = new QVBoxLayout(_view);
        layout->setContentsMargins(0, 0, 0, 0);
        app->setParent(_view);
        layout->addWidget(app);
        _viewHandle = windows.adopt(_view);
    }
    ~EndingViewController() override { delete _view.data(); }
    Q_DISABLE_COPY_MOVE(EndingViewController)

    Engine* engine() override { return &_engine; }
    WindowHandle view() override { return _viewHandle; }
    std::optional<MessageResult> handleTopLevelMessage(WindowHandle, const WindowMessage&) override
    {
        return std::nullopt;
    }
    void forceRedraw() override { }

private:
    QPointer<QWidget> _view;
    WindowHandle _viewHandle;
    EndingEngine _engine;
};

// Pushes a page without a location whose keep routine is `keep`.
void pushGuarded(AppRouter& router, LeaveGuards::Keep keep)
{
    router.pushView([keep = std::move(keep)](const PageContext& context) -> QWidget* {
        auto* page = new QLabel(QStringLiteral("guarded"));
        LeaveGuards::of(*context.navigator)
            .add(
                page, [] { return false; }, keep);
        return page;
    });
}

// SIGTERM while two guarded pages are open, the lower one's keep routine failing in some way: the
// upper one still keeps what it holds, the window closes and the run ends with 0. A routine that
// never ends is given up when the end's limit has passed on the clock.
TEST(EndingWithoutAsking, AKeepRoutineThatThrowsFailsOrHangsStillEndsTheRun)
{
    enum class Fault { Throws, Fails, Hangs };
    const struct {
        const char* name;
        Fault fault;
    } cases[] = { { "throws", Fault::Throws }, { "answers that it kept nothing", Fault::Fails },
        { "never ends", Fault::Hangs } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kestrine::test::EndingMarkCleared mark;
        auto clock = std::make_shared<FakeClock>();
        AppConfig offline;
        offline.apiBaseUrl = QUrl(QStringLiteral("http://127.0.0.1:9/api"));
        ProviderContainer container({ appConfigProvider.overrideWithValue(offline),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
            kestrine::test::fixedSession(SessionSnapshot::local()) });
        auto* app = new VellumixApp(container);
        ASSERT_TRUE(kestrine::test::waitUntil([app] { return app->router().location() != locations::splash(); }));

        int failingAsked = 0;
        bool otherKept = false;
        Completion<bool> never;
        const Fault fault = c.fault;
        pushGuarded(app->router(), [&failingAsked, never, fault]() -> QCoro::Task<bool> {
            ++failingAsked;
            if (fault == Fault::Throws) {
                throw std::runtime_error("the store refused");
            }
            if (fault == Fault::Hangs) {
                co_return co_await never;
            }
            co_return false;
        });
        pushGuarded(app->router(), [&otherKept, clock, fault]() -> QCoro::Task<bool> {
            otherKept = true;
            if (fault == Fault::Hangs) {
                // On the turn after the end began waiting: its limit passes.
                QTimer::singleShot(0, qApp, [clock] { clock->advance(VellumixApp::kKeepBeforeEndLimit); });
            }
            co_return true;
        });
        ASSERT_TRUE(LeaveGuards::of(app->router()).anyKeeps());

        QtWindowSystem windows;
        TerminationRequests termination;
        closeMainWindowOnRequest(termination, windows);
        QObject::connect(&windows, &QtWindowSystem::windowShown, &windows,
            [](QWidget*) { QTimer::singleShot(0, qApp, [] { std::raise(SIGTERM); }); });
        const test::WatchedRun run = test::runMainWindowWatched(
            windows, EngineProject {},
            [&windows, app](int, int, const EngineProject&) -> std::unique_ptr<ViewController> {
                return std::make_unique<EndingViewController>(windows, app);
            },
            20000);
        EXPECT_FALSE(run.lost);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(failingAsked, 1);
        EXPECT_TRUE(otherKept);
        // The routine that never ended may end now: nothing of the view is left for it to touch.
        never.complete(true);
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace kestrine::runner
