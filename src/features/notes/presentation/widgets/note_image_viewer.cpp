/*
 * Shows one picture, or a message when there is none, in a child widget laid over the whole
 * window. Dragging and the wheel change a pan offset and a zoom factor, which paintEvent applies
 * to the rectangle from fittedRect. A press clears the drag flag, moves may set it, and a release
 * with the flag still clear closes the widget, which also deletes it.
 */
#include "features/notes/presentation/widgets/note_image_viewer.h"

#include "core/design_system/tokens/app_colors.h"
#include "features/notes/presentation/widgets/note_image_painting.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace kestrine {

namespace {
constexpr double kNoteViewerMaxScale = 5;
}

NoteImageViewer* NoteImageViewer::open(QWidget* anchor, const QImage& image, const QString& message)
{
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window) {
        return nullptr;
    }
    auto* viewer = new NoteImageViewer(window, image, message);
    viewer->setGeometry(window->rect());
    viewer->show();
    viewer->raise();
    viewer->setFocus();
    return viewer;
}

NoteImageViewer::NoteImageViewer(QWidget* window, QImage image, QString message)
    : QWidget(window)
    , _image(std::move(image))
    , _message(std::move(message))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not resize a child with its parent, so eventFilter has to see the window's resizes
    // to keep it covered.
    window->installEventFilter(this);
}

bool NoteImageViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

QRectF NoteImageViewer::fittedRect() const
{
    const QSizeF own = _image.deviceIndependentSize();
    if (own.isEmpty()) {
        return {};
    }
    // The smaller ratio fits both sides and enlarges small pictures too: 1600 × 600 in an 800 ×
    // 600 widget gives 0.5, so 800 × 300 at (0, 150).
    const double fit = std::min(width() / own.width(), height() / own.height());
    const QSizeF size = own * fit;
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void NoteImageViewer::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::color(AppColors::kBarrier));
    if (_image.isNull()) {
        painter.setFont(noteImageMessageFont());
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, _message);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(_offset);
    painter.scale(_scale, _scale);
    painter.drawImage(fittedRect(), _image);
}

void NoteImageViewer::mousePressEvent(QMouseEvent* event)
{
    _pressPoint = _lastPoint = event->position();
    _dragged = false;
}

void NoteImageViewer::mouseMoveEvent(QMouseEvent* event)
{
    // Once set, the flag holds until the next press, so a drag that returns to its start does not
    // close the viewer.
    if ((event->position() - _pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        _dragged = true;
    }
    if (_dragged && _scale > 1) {
        _offset += event->position() - _lastPoint;
        update();
    }
    _lastPoint = event->position();
}

void NoteImageViewer::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    if (!_dragged) {
        close();
    }
}

void NoteImageViewer::wheelEvent(QWheelEvent* event)
{
    const double factor = event->angleDelta().y() > 0 ? 1.25 : 0.8;
    const double scale = std::clamp(_scale * factor, 1.0, kNoteViewerMaxScale);
    const QPointF focus = event->position();
    // Keeps the picture point under the pointer in place: from scale 1 without offset, a step to
    // 1.25 at (400, 300) gives (-100, -75), and 400 × 1.25 - 100 is 400 again.
    _offset = focus - (focus - _offset) * (scale / _scale);
    _scale = scale;
    if (_scale == 1) {
        _offset = QPointF();
    }
    update();
}

} // namespace kestrine
