/*
 * Ties the engine's view controller to the life of the native window. onCreate builds it through
 * the factory once the base window exists, handleMessage offers it each message before the base
 * class, and onTeardown releases it before the base class tears down. The pointer is null outside
 * that span, so message handling has to test it.
 */
#include "engine_host_window.h"

#include "engine.h"
#include "plugins/platform_plugins.h"

namespace kestrine::runner {

EngineHostWindow::EngineHostWindow(
    WindowSystem& system, EngineProject project, ViewControllerFactory makeViewController)
    : Win32Window(system)
    , _project(std::move(project))
    , _makeViewController(std::move(makeViewController))
{
}

EngineHostWindow::~EngineHostWindow()
{
    _viewController.reset();
}

bool EngineHostWindow::onCreate()
{
    if (!Win32Window::onCreate()) {
        return false;
    }
    const WindowRect frame = clientArea();
    _viewController = _makeViewController ? _makeViewController(frame.width(), frame.height(), _project) : nullptr;
    // Failing here after the controller was made leaves it in `_viewController` until teardown or
    // destruction releases it.
    if (!_viewController || !_viewController->engine() || !_viewController->view()) {
        return false;
    }
    Engine& engine = *_viewController->engine();
    registerPlatformPlugins(engine.pluginRegistry());
    attachContent(_viewController->view());
    // Set before the redraw is forced: the other way round, the frame that redraw brings could
    // pass without showing the window.
    engine.setNextFrameCallback([this] { showNormal(); });
    // The first frame may be done already; this makes sure another one comes.
    _viewController->forceRedraw();
    return true;
}

MessageResult EngineHostWindow::handleMessage(WindowHandle window, const WindowMessage& message)
{
    if (_viewController) {
        if (const std::optional<MessageResult> result = _viewController->handleTopLevelMessage(window, message)) {
            return *result;
        }
    }
    // Reached only when the controller gave no result; the base class still gets the message
    // afterwards.
    if (message.kind == MessageKind::fontChange && _viewController && _viewController->engine()) {
        _viewController->engine()->reloadSystemFonts();
    }
    return Win32Window::handleMessage(window, message);
}

void EngineHostWindow::onTeardown()
{
    // Forgotten before it is released, so messages sent while the engine shuts down find none.
    std::unique_ptr<ViewController> controller = std::move(_viewController);
    controller.reset();
    Win32Window::onTeardown();
}

} // namespace kestrine::runner
