#pragma once

#include "window_system.h"

#include <QWidget>

namespace kestrine::runner {

class QtWindowSystem;

// The Qt widget behind a top-level window: it turns Qt's events into the window's messages.
class QtTopLevelFrame final : public QWidget {
    Q_OBJECT
public:
    explicit QtTopLevelFrame(QtWindowSystem& system);
    Q_DISABLE_COPY_MOVE(QtTopLevelFrame)

    void setHandle(WindowHandle handle) { _handle = handle; }

protected:
    bool event(QEvent* event) override;

private:
    void deliver(const WindowMessage& message);

    QtWindowSystem& _system;
    WindowHandle _handle;
    qreal _ratio = 1.0;
};

} // namespace kestrine::runner
