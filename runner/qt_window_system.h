#pragma once

#include "window_system.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <map>

class QWidget;

namespace kestrine::runner {

// Windows are Qt widgets: top-level windows are frames that report Qt's events as messages, and a
// widget made elsewhere (the engine's view) can be adopted as a child window. Qt places widgets in
// device-independent pixels, so physical rectangles are divided by the device pixel ratio.
class QtWindowSystem final : public QObject, public WindowSystem {
    Q_OBJECT
public:
    explicit QtWindowSystem(QObject* parent = nullptr);
    ~QtWindowSystem() override;
    Q_DISABLE_COPY_MOVE(QtWindowSystem)

    WindowHandle adopt(QWidget* widget);
    QWidget* widget(WindowHandle window) const;
    MessageResult dispatch(WindowHandle window, const WindowMessage& message);

    bool registerClass(const QString& className, WindowProcedure procedure) override;
    void unregisterClass(const QString& className) override;
    int dpiForMonitorNearest(QPoint physical) const override;
    WindowHandle createWindow(
        const QString& className, const QString& title, const WindowRect& physical, void* creationParameter) override;
    void destroyWindow(WindowHandle window) override;
    void setUserData(WindowHandle window, void* data) override;
    void* userData(WindowHandle window) const override;
    MessageResult defaultProcedure(WindowHandle window, const WindowMessage& message) override;
    WindowRect clientArea(WindowHandle window) const override;
    void setParent(WindowHandle child, WindowHandle parent) override;
    void moveWindow(WindowHandle window, const WindowRect& physical, bool repaint) override;
    void setFocus(WindowHandle window) override;
    bool showNormal(WindowHandle window) override;
    std::optional<quint32> appsUseLightTheme() const override;
    void setDarkTitleBar(WindowHandle window, bool dark) override;
    void postQuit(int exitCode) override;
    int runMessageLoop() override;

Q_SIGNALS:
    // A window became visible.
    void windowShown(QWidget* window);

private:
    struct Window {
        QPointer<QWidget> widget;
        WindowProcedure procedure = nullptr;
        void* userData = nullptr;
    };

    WindowHandle insert(QWidget* widget, WindowProcedure procedure);
    const Window* find(WindowHandle window) const;

    QHash<QString, WindowProcedure> _classes;
    std::map<std::uintptr_t, Window> _windows;
    std::uintptr_t _nextHandle = 1;
    std::optional<int> _quitCode;
};

} // namespace kestrine::runner
