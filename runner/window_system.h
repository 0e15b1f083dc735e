#pragma once

#include <QPoint>
#include <QString>

#include <cstdint>
#include <optional>

namespace kestrine::runner {

// An opaque window of the window system; 0 is none.
struct WindowHandle {
    std::uintptr_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(WindowHandle, WindowHandle) = default;
};

// Physical pixels; right and bottom lie just outside the rectangle.
struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

enum class MessageKind {
    nonClientCreate, // the first message, carrying the creation parameter
    close, // the user asked to close; by default the window is destroyed
    destroy, // the window is going away
    dpiChanged, // carries the rectangle the system suggests at the new DPI
    size, // the client area changed size
    activate, // activated or deactivated
    colorizationChanged, // the system's colours or theme changed
    fontChange, // the set of installed fonts changed
    other,
};

struct WindowMessage {
    WindowMessage() = default;
    explicit WindowMessage(MessageKind messageKind)
        : kind(messageKind)
    {
    }

    MessageKind kind = MessageKind::other;
    void* creationParameter = nullptr;
    WindowRect suggestedRect;
    bool active = false;
};

using MessageResult = std::intptr_t;

class WindowSystem;
using WindowProcedure = MessageResult (*)(WindowSystem& system, WindowHandle window, const WindowMessage& message);

// The part of the desktop's window system the runner needs: window classes, top-level and child
// windows, their messages, the system's light or dark app setting and the message loop.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    virtual bool registerClass(const QString& className, WindowProcedure procedure) = 0;
    virtual void unregisterClass(const QString& className) = 0;
    virtual int dpiForMonitorNearest(QPoint physical) const = 0;

    // A hidden top-level window of a registered class; its procedure gets `nonClientCreate` with
    // `creationParameter` before this returns. None when the class is unknown.
    virtual WindowHandle createWindow(
        const QString& className, const QString& title, const WindowRect& physical, void* creationParameter)
        = 0;
    // Delivers `destroy` to the window's procedure, then removes the window.
    virtual void destroyWindow(WindowHandle window) = 0;
    virtual void setUserData(WindowHandle window, void* data) = 0;
    virtual void* userData(WindowHandle window) const = 0;
    virtual MessageResult defaultProcedure(WindowHandle window, const WindowMessage& message) = 0;

    virtual WindowRect clientArea(WindowHandle window) const = 0;
    virtual void setParent(WindowHandle child, WindowHandle parent) = 0;
    // Moves without changing the stacking order or activating.
    virtual void moveWindow(WindowHandle window, const WindowRect& physical, bool repaint) = 0;
    // Gives the window the keyboard focus, unless the window or one of its children has it already.
    virtual void setFocus(WindowHandle window) = 0;
    // Shows in the normal state; answers whether the window was visible before.
    virtual bool showNormal(WindowHandle window) = 0;

    // The system's "apps use the light theme" value: 0 for dark; none when it cannot be read.
    virtual std::optional<quint32> appsUseLightTheme() const = 0;
    virtual void setDarkTitleBar(WindowHandle window, bool dark) = 0;

    // Ends the message loop with `exitCode`; a loop that starts later ends at once.
    virtual void postQuit(int exitCode) = 0;
    virtual int runMessageLoop() = 0;
};

} // namespace kestrine::runner
