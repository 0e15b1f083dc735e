#pragma once

#include "window_system.h"

#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace kestrine::runner::test {

// A window system in memory: it keeps windows as records, delivers messages to their procedures as
// a real one would, and lets a test script the message loop.
class FakeWindowSystem final : public WindowSystem {
public:
    struct Window {
        WindowProcedure procedure = nullptr;
        void* userData = nullptr;
        QString title;
        WindowRect rect;
        WindowHandle parent;
        bool visible = false;
        std::optional<bool> darkTitleBar;
    };

    int dpi = 96;
    std::optional<quint32> lightTheme;
    QStringList registeredClasses;
    int unregisterCount = 0;
    std::map<std::uintptr_t, Window> windows;
    std::vector<WindowHandle> destroyed;
    std::vector<WindowHandle> focused;
    std::vector<MessageKind> defaultHandled;
    std::optional<int> postedQuit;
    // Runs inside runMessageLoop, unless a quit was posted before.
    std::function<void(FakeWindowSystem&)> loop;

    // A window made outside any class, like an engine's view.
    WindowHandle addChildWindow(WindowRect rect = {});
    // Delivers a message to the window's procedure, as the system does for events.
    MessageResult send(WindowHandle window, const WindowMessage& message);
    Window* window(WindowHandle handle);
    // The one top-level window, or none.
    WindowHandle topLevel() const;

    bool registerClass(const QString& className, WindowProcedure procedure) override;
    void unregisterClass(const QString& className) override;
    int dpiForMonitorNearest(QPoint) const override { return dpi; }
    WindowHandle createWindow(
        const QString& className, const QString& title, const WindowRect& physical, void* creationParameter) override;
    void destroyWindow(WindowHandle window) override;
    void setUserData(WindowHandle window, void* data) override;
    void* userData(WindowHandle window) const override;
    MessageResult defaultProcedure(WindowHandle window, const WindowMessage& message) override;
    WindowRect clientArea(WindowHandle window) const override;
    void setParent(WindowHandle child, WindowHandle parent) override;
    void moveWindow(WindowHandle window, const WindowRect& physical, bool repaint) override;
    void setFocus(WindowHandle window) override { focused.push_back(window); }
    bool showNormal(WindowHandle window) override;
    std::optional<quint32> appsUseLightTheme() const override { return lightTheme; }
    void setDarkTitleBar(WindowHandle window, bool dark) override;
    void postQuit(int exitCode) override { postedQuit = exitCode; }
    int runMessageLoop() override;

private:
    std::map<QString, WindowProcedure> _classes;
    std::uintptr_t _next = 1;
};

} // namespace kestrine::runner::test
