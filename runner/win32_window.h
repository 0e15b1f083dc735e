#pragma once

#include "window_system.h"

#include <QtGlobal>

namespace kestrine::runner {

// A top-level window whose position and size are given in logical pixels (1 logical pixel is one
// physical pixel at 96 DPI) and scaled to its monitor. It follows the system's light or dark app
// setting in its title bar, keeps one child window as its content sized to the client area, and
// hands every message to a virtual handler. It shows nothing by itself.
class Win32Window {
public:
    struct Point {
        int x = 0;
        int y = 0;
    };
    struct Size {
        int width = 0;
        int height = 0;
    };

    explicit Win32Window(WindowSystem& system);
    virtual ~Win32Window();
    Q_DISABLE_COPY_MOVE(Win32Window)

    // Creates the window hidden; false when it could not be created or `onCreate` refused.
    bool openWindow(const QString& title, Point origin, Size size);
    // Answers whether the window was visible before.
    bool showNormal();
    void teardown();
    void attachContent(WindowHandle content);
    WindowRect clientArea() const;
    void quitWhenClosed(bool quitWhenClosed) { _quitWhenClosed = quitWhenClosed; }

    WindowHandle handle() const { return _window; }
    static int liveWindowCount();

protected:
    virtual MessageResult handleMessage(WindowHandle window, const WindowMessage& message);
    virtual bool onCreate() { return true; }
    virtual void onTeardown() { }

    void applyTitleBarTheme(WindowHandle window);

private:
    static MessageResult windowProcedure(WindowSystem& system, WindowHandle window, const WindowMessage& message);

    WindowSystem& _system;
    bool _quitWhenClosed = false;
    WindowHandle _window;
    WindowHandle _content;
};

} // namespace kestrine::runner
