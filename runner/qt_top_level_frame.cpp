/*
 * Turns the Qt events of a top-level widget into WindowMessages and sends them through the window
 * system to the window's procedure. A close request goes no further than that procedure; a resize
 * is reported after QWidget has handled it, the other events before. Nothing is delivered until
 * setHandle has been called.
 */
#include "qt_top_level_frame.h"

#include "qt_window_system.h"

#include <QEvent>

namespace kestrine::runner {

QtTopLevelFrame::QtTopLevelFrame(QtWindowSystem& system)
    : _system(system)
    , _ratio(devicePixelRatioF())
{
}

void QtTopLevelFrame::deliver(const WindowMessage& message)
{
    if (_handle) {
        _system.dispatch(_handle, message);
    }
}

bool QtTopLevelFrame::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Close:
        // The window's procedure decides; by default the window is destroyed.
        event->ignore();
        deliver(WindowMessage { MessageKind::close });
        return true;
    case QEvent::Resize: {
        const bool handled = QWidget::event(event);
        deliver(WindowMessage { MessageKind::size });
        return handled;
    }
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: {
        WindowMessage message { MessageKind::activate };
        message.active = event->type() == QEvent::WindowActivate;
        deliver(message);
        break;
    }
    case QEvent::ApplicationFontChange:
        deliver(WindowMessage { MessageKind::fontChange });
        break;
    case QEvent::ThemeChange:
    case QEvent::ApplicationPaletteChange:
        deliver(WindowMessage { MessageKind::colorizationChanged });
        break;
    case QEvent::ScreenChangeInternal: {
        const qreal ratio = devicePixelRatioF();
        // A move between screens of the same scale sends no message.
        if (!qFuzzyCompare(ratio, _ratio)) {
            _ratio = ratio;
            // Qt keeps the window's logical size across screens; that is the size suggested here.
            const QRect logical = geometry();
            WindowMessage message { MessageKind::dpiChanged };
            // The edges are left plus width and top plus height, as QRect::right() and bottom()
            // are one less. At ratio 1.5, a logical 800x600 at (100, 50) gives left 150, top 75,
            // right 1350, bottom 975.
            message.suggestedRect = WindowRect { qRound(logical.left() * ratio), qRound(logical.top() * ratio),
                qRound((logical.left() + logical.width()) * ratio),
                qRound((logical.top() + logical.height()) * ratio) };
            deliver(message);
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace kestrine::runner
