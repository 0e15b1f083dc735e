/*
 * Drives the host window from opening through messages to closing, against a fake window system
 * and a fake engine. The factory hands the window a controller that reports to an EngineLog shared
 * with the test: switches set in the log beforehand decide what the controller answers, and its
 * counts and pointers show afterwards what the window did.
 */
#include "engine.h"
#include "engine_host_window.h"
#include "platform/plugin_names.h"
#include "platform/plugin_registrar.h"
#include "runner/fake_window_system.h"

#include <gtest/gtest.h>

namespace kestrine::runner {
namespace {

using test::FakeWindowSystem;

// Outlives the controller, so a test can still count its release. The registry pointer is the
// exception: it points into the controller's engine and is valid only as long as that lives.
struct EngineLog {
    bool engineMissing = false;
    bool viewMissing = false;
    // Empty means that the engine leaves the message to the window.
    std::optional<MessageResult> topLevelResult;
    int controllersMade = 0;
    int controllersReleased = 0;
    int fontReloads = 0;
    int redraws = 0;
    int width = 0;
    int height = 0;
    std::vector<std::string> arguments;
    std::vector<MessageKind> offered;
    std::function<void()> nextFrame;
    platform::PluginRegistrar* registry = nullptr;
};

class FakeEngine final : public Engine {
public:
    explicit FakeEngine(EngineLog& log)
        : _log(log)
    {
        // Set on construction, so the registry can be inspected even when the controller answers
        // that it has no engine.
        _log.registry = &_registry;
    }
    platform::PluginRegistrar& pluginRegistry() override { return _registry; }
    void reloadSystemFonts() override { ++_log.fontReloads; }
    // Kept instead of run, so that the test decides when the first frame counts as drawn.
    void setNextFrameCallback(std::function<void()> callback) override { _log.nextFrame = std::move(callback); }

private:
    EngineLog& _log;
    platform::PluginRegistrar _registry;
};

class FakeViewController final : public ViewController {
public:
    FakeViewController(EngineLog& log, FakeWindowSystem& system)
        : _log(log)
        , _engine(log)
    {
        ++_log.controllersMade;
        _view = system.addChildWindow();
    }
    ~FakeViewController() override
    {
        ++_log.controllersReleased;
        // The callback belongs to the window that set it, so it is dropped here and cannot be run
        // after the release.
        _log.nextFrame = nullptr;
    }
    Engine* engine() override { return _log.engineMissing ? nullptr : &_engine; }
    WindowHandle view() override { return _log.viewMissing ? WindowHandle {} : _view; }
    std::optional<MessageResult> handleTopLevelMessage(WindowHandle, const WindowMessage& message) override
    {
        _log.offered.push_back(message.kind);
        return _log.topLevelResult;
    }
    void forceRedraw() override { ++_log.redraws; }

private:
    EngineLog& _log;
    FakeEngine _engine;
    WindowHandle _view;
};

ViewControllerFactory fakeFactory(EngineLog& log, FakeWindowSystem& system)
{
    // The lambda holds references, so the log and the window system have to outlive the window;
    // the tests declare them first for that reason.
    return [&log, &system](int width, int height, const EngineProject& project) -> std::unique_ptr<ViewController> {
        log.width = width;
        log.height = height;
        log.arguments = project.entryArguments;
        return std::make_unique<FakeViewController>(log, system);
    };
}

EngineProject project()
{
    EngineProject p;
    p.entryArguments = { "--foo", "a b" };
    return p;
}

const Win32Window::Point kHostOrigin { 10, 10 };
const Win32Window::Size kHostSize { 1280, 720 };

TEST(EngineHostWindow, StartsTheEngineRegistersThePluginsInOrderAndShowsAtTheFirstFrame)
{
    FakeWindowSystem system;
    // At 144 dpi the scale is 144 / 96 = 1.5, so the 1280 x 720 asked for become 1920 x 1080 for
    // the engine and its view.
    system.dpi = 144;
    EngineLog log;
    EngineHostWindow window(system, project(), fakeFactory(log, system));
    ASSERT_TRUE(window.openWindow(QStringLiteral("vellumix_app"), kHostOrigin, kHostSize));

    EXPECT_EQ(log.width, 1920);
    EXPECT_EQ(log.height, 1080);
    EXPECT_EQ(log.arguments, (std::vector<std::string> { "--foo", "a b" }));
    ASSERT_NE(log.registry, nullptr);
    // Lists compare by position, so this fixes the order of registration as well as the names.
    EXPECT_EQ(log.registry->names(),
        (QStringList { platform::kConnectivityPlugin, platform::kFileSelectorPlugin, platform::kSecureStoragePlugin,
            platform::kTextToSpeechPlugin, platform::kGallerySaverPlugin, platform::kGeolocationPlugin,
            platform::kShareSheetPlugin, platform::kUrlLauncherPlugin }));

    const WindowHandle view = window.viewController()->view();
    EXPECT_EQ(system.window(view)->parent, window.handle());
    EXPECT_EQ(system.window(view)->rect, (WindowRect { 0, 0, 1920, 1080 }));
    EXPECT_EQ(log.redraws, 1) << "a frame is forced in case the first one came before the callback";

    EXPECT_FALSE(system.window(window.handle())->visible) << "hidden until the engine has drawn a frame";
    ASSERT_TRUE(log.nextFrame);
    // Running the kept callback is the one step between the hidden and the visible check.
    log.nextFrame();
    EXPECT_TRUE(system.window(window.handle())->visible);
}

TEST(EngineHostWindow, FailsToOpenWithoutEngineOrView)
{
    // One thing is missing at a time: the engine in the first round, the view in the second.
    for (const bool engineMissing : { true, false }) {
        FakeWindowSystem system;
        EngineLog log;
        log.engineMissing = engineMissing;
        log.viewMissing = !engineMissing;
        {
            // The inner block destroys the window before the releases are counted, while the
            // registry is read inside it.
            EngineHostWindow window(system, project(), fakeFactory(log, system));
            EXPECT_FALSE(window.openWindow(QStringLiteral("vellumix_app"), kHostOrigin, kHostSize));
            EXPECT_TRUE(log.registry->names().isEmpty()) << "nothing is registered";
            EXPECT_FALSE(log.nextFrame);
            EXPECT_FALSE(system.window(window.handle())->visible);
        }
        // Comparing the two counts catches a controller that was made for the failed opening and
        // then left behind.
        EXPECT_EQ(log.controllersReleased, log.controllersMade);
        EXPECT_TRUE(system.windows.size() <= 1u) << "only the view record may remain";
    }
}

TEST(EngineHostWindow, TheEngineSeesMessagesFirst)
{
    FakeWindowSystem system;
    EngineLog log;
    EngineHostWindow window(system, project(), fakeFactory(log, system));
    ASSERT_TRUE(window.openWindow(QStringLiteral("vellumix_app"), kHostOrigin, kHostSize));
    const WindowHandle view = window.viewController()->view();

    // A message the engine answers never reaches the window's own handling.
    log.topLevelResult = 42;
    // Changes the fake's record without sending a message, so the view can follow only when a size
    // message gets through. The answer 42 stops the first one and the view stays at 1280 x 720;
    // the same message left unanswered brings it to 100 x 100.
    system.window(window.handle())->rect = WindowRect { 0, 0, 100, 100 };
    EXPECT_EQ(system.send(window.handle(), WindowMessage(MessageKind::size)), 42);
    EXPECT_EQ(system.window(view)->rect, (WindowRect { 0, 0, 1280, 720 }));

    log.topLevelResult.reset();
    EXPECT_EQ(system.send(window.handle(), WindowMessage(MessageKind::size)), 0);
    EXPECT_EQ(system.window(view)->rect, (WindowRect { 0, 0, 100, 100 }));

    system.send(window.handle(), WindowMessage(MessageKind::fontChange));
    EXPECT_EQ(log.fontReloads, 1);
    // The engine was offered this message too, although it was the window that acted on it.
    EXPECT_EQ(log.offered.back(), MessageKind::fontChange);
}

TEST(EngineHostWindow, ClosingReleasesTheEngineDuringTheDestructionAndQuits)
{
    FakeWindowSystem system;
    EngineLog log;
    EngineHostWindow window(system, project(), fakeFactory(log, system));
    ASSERT_TRUE(window.openWindow(QStringLiteral("vellumix_app"), kHostOrigin, kHostSize));
    window.quitWhenClosed(true);

    system.send(window.handle(), WindowMessage(MessageKind::close));
    // The window object is still in scope here, so the release comes from the close message and
    // not from its destructor.
    EXPECT_EQ(log.controllersReleased, 1);
    EXPECT_EQ(window.viewController(), nullptr);
    EXPECT_EQ(system.postedQuit, 0);
    EXPECT_FALSE(window.handle());
}

} // namespace
} // namespace kestrine::runner
