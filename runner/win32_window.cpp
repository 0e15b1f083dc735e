/*
 * Ties a C++ object to a native window through the window's user data. `openWindow` passes `this`
 * as the creation parameter, the static procedure stores it on the first message, and later
 * messages reach the virtual `handleMessage`. Closing can start from `teardown` or from a
 * `destroy` message, and each leads into the other, so the handle is cleared to end the cycle. The
 * count covers live objects, open or not, and decides when the window class is unregistered.
 */
#include "win32_window.h"

#include "window_class_registry.h"

namespace kestrine::runner {

namespace {

// Touched only on the thread that runs the message loop.
int g_liveWindows = 0;

// Scaled sizes are truncated toward zero, never rounded.
int scaled(int logical, double factor)
{
    return static_cast<int>(logical * factor);
}

} // namespace

Win32Window::Win32Window(WindowSystem& system)
    : _system(system)
{
    ++g_liveWindows;
}

Win32Window::~Win32Window()
{
    // Lowered first, so that destroying the last window also unregisters the class.
    --g_liveWindows;
    // Virtual calls made from here no longer reach a derived class, so its own `onTeardown` work
    // must be done before this point.
    teardown();
}

int Win32Window::liveWindowCount()
{
    return g_liveWindows;
}

bool Win32Window::openWindow(const QString& title, Point origin, Size size)
{
    teardown();
    WindowClassRegistry::instance().ensureRegistered(_system, &Win32Window::windowProcedure);

    const double scale = _system.dpiForMonitorNearest(QPoint(origin.x, origin.y)) / 96.0;
    const int left = scaled(origin.x, scale);
    const int top = scaled(origin.y, scale);
    // Position and size are scaled separately. At 120 DPI the scale is 1.25: left 10 becomes 12,
    // width 1280 becomes 1600, and right is 1612.
    const WindowRect physical { left, top, left + scaled(size.width, scale), top + scaled(size.height, scale) };
    const WindowHandle window = _system.createWindow(WindowClassRegistry::className(), title, physical, this);
    if (!window) {
        return false;
    }
    applyTitleBarTheme(window);
    // `_window` was already set during `createWindow`, so `onCreate` can use the handle.
    return onCreate();
}

bool Win32Window::showNormal()
{
    return _window && _system.showNormal(_window);
}

void Win32Window::teardown()
{
    // Runs again when `destroyWindow` below delivers `destroy`, and also when no window is open,
    // so overrides must tolerate repeated calls.
    onTeardown();
    if (const WindowHandle window = _window) {
        _system.destroyWindow(window);
        _window = {};
    }
    if (g_liveWindows == 0) {
        WindowClassRegistry::instance().unregister(_system);
    }
}

void Win32Window::attachContent(WindowHandle content)
{
    _content = content;
    _system.setParent(content, _window);
    _system.moveWindow(content, clientArea(), true);
    _system.setFocus(content);
}

WindowRect Win32Window::clientArea() const
{
    return _window ? _system.clientArea(_window) : WindowRect {};
}

void Win32Window::applyTitleBarTheme(WindowHandle window)
{
    const std::optional<quint32> lightTheme = _system.appsUseLightTheme();
    if (!lightTheme) {
        return;
    }
    _system.setDarkTitleBar(window, *lightTheme == 0);
}

MessageResult Win32Window::windowProcedure(WindowSystem& system, WindowHandle window, const WindowMessage& message)
{
    if (message.kind == MessageKind::nonClientCreate) {
        auto* self = static_cast<Win32Window*>(message.creationParameter);
        system.setUserData(window, self);
        if (self) {
            self->_window = window;
        }
        return system.defaultProcedure(window, message);
    }
    // Without stored user data there is no object to ask, so the default handling applies.
    if (auto* self = static_cast<Win32Window*>(system.userData(window))) {
        return self->handleMessage(window, message);
    }
    return system.defaultProcedure(window, message);
}

MessageResult Win32Window::handleMessage(WindowHandle window, const WindowMessage& message)
{
    switch (message.kind) {
    case MessageKind::destroy:
        // Cleared first, so that the `teardown` below does not destroy the same window again.
        _window = {};
        teardown();
        if (_quitWhenClosed) {
            _system.postQuit(0);
        }
        return 0;
    case MessageKind::dpiChanged:
        // The suggested rectangle is already in physical pixels and is not scaled again.
        _system.moveWindow(window, message.suggestedRect, true);
        return 0;
    case MessageKind::size:
        if (_content) {
            _system.moveWindow(_content, clientArea(), true);
        }
        return 0;
    case MessageKind::activate:
        if (_content) {
            _system.setFocus(_content);
        }
        return 0;
    case MessageKind::colorizationChanged:
        applyTitleBarTheme(window);
        return 0;
    default:
        return _system.defaultProcedure(_window, message);
    }
}

} // namespace kestrine::runner
