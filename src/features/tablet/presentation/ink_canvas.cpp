/*
 * Translates tablet and mouse events into pointer signals with positions as fractions of the
 * paper, and shows the strokes from a cached picture. It does not change the drawing itself: the
 * receiver of the signals updates the state and then calls pointAdded() or redraw(). Painting on
 * screen only copies the cache, so a state change without one of those calls stays invisible.
 */
#include "features/tablet/presentation/ink_canvas.h"

#include "features/tablet/presentation/ink_painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTabletEvent>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

// The cast comes before the division; an integer division would drop the fraction of the ratio.
constexpr double kInkCanvasAspect = double(InkDrawing::kCanvasWidth) / InkDrawing::kCanvasHeight;
constexpr double kInkMousePressure = 0.5;

} // namespace

// The state is kept by reference, so it must outlive the canvas.
InkCanvas::InkCanvas(const InkDrawingState& state, QWidget* parent)
    : QWidget(parent)
    , _state(state)
{
    // Without tablet tracking, pen moves arrive only while the pen touches the surface, not while
    // it hovers.
    setAttribute(Qt::WA_TabletTracking, false);
    setMinimumSize(200, 130);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QRectF InkCanvas::canvasRect() const
{
    // Takes the full width unless the height is the tighter limit. In an 800x400 widget the width
    // becomes 400 * 1000 / 650, about 615, which leaves about 92 on each side.
    const double width = std::min<double>(this->width(), this->height() * kInkCanvasAspect);
    const double height = width / kInkCanvasAspect;
    return QRectF((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

InkPoint InkCanvas::pointAt(QPointF position, std::optional<double> pressure) const
{
    const QRectF box = canvasRect();
    InkPoint point;
    // Avoids dividing by zero for an empty box; x and y then keep their InkPoint defaults.
    // Positions outside the paper are clamped to its edge, so a stroke can run along the border.
    if (box.width() > 0 && box.height() > 0) {
        point.x = std::clamp((position.x() - box.left()) / box.width(), 0.0, 1.0);
        point.y = std::clamp((position.y() - box.top()) / box.height(), 0.0, 1.0);
    }
    point.pressure = pressure ? std::clamp(*pressure, 0.0, 1.0) : kInkMousePressure;
    return point;
}

// Call once after each added point, because only the newest point is painted and a skipped one
// would be missing until the next redraw(). The last stroke must have at least one point. Without
// a cached picture or any stroke it falls back to redraw().
void InkCanvas::pointAdded()
{
    if (_picture.isNull() || _state.strokes().empty()) {
        redraw();
        return;
    }
    const QRectF box = canvasRect();
    const InkStroke& stroke = *_state.strokes().back();
    QPainter painter(&_picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(_picture.devicePixelRatio(), _picture.devicePixelRatio());
    InkPainter::paintPoint(painter, box.size(), stroke, stroke.points.size() - 1);
    painter.end();
    // Only the segment's neighbourhood changed.
    const InkPoint& last = stroke.points.back();
    // A stroke's first point has no predecessor, so it stands in for both ends.
    const InkPoint& previous = stroke.points.size() > 1 ? stroke.points[stroke.points.size() - 2] : last;
    // The line is wider than the path between the two points, so the update area grows by the line
    // width at pressure 1.0 plus 2 on each side; otherwise the stroke's edges could stay stale on
    // screen.
    const double reach = InkPainter::lineWidth(stroke.width, box.width(), 1.0) + 2;
    QRectF changed(QPointF(previous.x * box.width(), previous.y * box.height()),
        QPointF(last.x * box.width(), last.y * box.height()));
    // A stroke going left or up gives a negative width or height, which normalized() repairs
    // before the margin is added. The shift by the box's corner turns paper coordinates into
    // widget coordinates.
    changed = changed.normalized().adjusted(-reach, -reach, reach, reach).translated(box.topLeft());
    update(changed.toAlignedRect());
}

void InkCanvas::redraw()
{
    const QRectF box = canvasRect();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(int(std::ceil(box.width() * ratio)), int(std::ceil(box.height() * ratio)));
    // A canvas without area drops the picture; paintEvent() then draws nothing and pointAdded()
    // comes back here.
    if (pixels.isEmpty()) {
        _picture = QImage();
    } else {
        // The image is reused while its size is unchanged, so the fill below has to clear the old
        // strokes.
        if (_picture.size() != pixels) {
            _picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        }
        _picture.setDevicePixelRatio(ratio);
        _picture.fill(Qt::transparent);
        QPainter painter(&_picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        InkPainter::paint(painter, box.size(), _state.strokes());
    }
    update();
}

void InkCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    if (!_picture.isNull()) {
        painter.drawImage(canvasRect().topLeft(), _picture);
    }
}

void InkCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Strokes are stored as fractions of the paper, so painting them again at the new size loses
    // no sharpness, unlike scaling the picture.
    redraw();
}

void InkCanvas::tabletEvent(QTabletEvent* event)
{
    // Qt may turn an unaccepted tablet event into a mouse event, and the same pen movement would
    // then arrive twice.
    event->accept();
    const QPointingDevice* device = event->pointingDevice();
    InkPointerInput input;
    // The device's address serves only as an identity for matching the samples of one pointer.
    input.pointer = quintptr(device);
    input.stylus = true;
    input.eraserEnd = device && device->pointerType() == QPointingDevice::PointerType::Eraser;
    // Stays empty for a tool that reports no pressure, so pointAt() falls back to the mouse value.
    std::optional<double> pressure;
    if (device && device->capabilities().testFlag(QInputDevice::Capability::Pressure)) {
        // Qt reports the pressure already scaled from the device's range to 0..1.
        pressure = event->pressure();
    }
    input.point = pointAt(event->position(), pressure);
    switch (event->type()) {
    case QEvent::TabletPress:
        Q_EMIT pointerDown(input);
        break;
    case QEvent::TabletMove:
        Q_EMIT pointerMove(input);
        break;
    case QEvent::TabletRelease:
    case QEvent::TabletLeaveProximity:
        Q_EMIT pointerUp(input);
        break;
    default:
        break;
    }
}

InkPointerInput InkCanvas::mouseInput(const QMouseEvent* event) const
{
    InkPointerInput input;
    input.pointer = quintptr(event->pointingDevice());
    input.point = pointAt(event->position(), std::nullopt);
    return input;
}

void InkCanvas::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton) {
        Q_EMIT pointerDown(mouseInput(event));
    }
}

void InkCanvas::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // Moves are not filtered by button: dragging with the right button emits them without a
    // preceding pointerDown, so the receiver must ignore moves of a pointer it is not following.
    Q_EMIT pointerMove(mouseInput(event));
}

void InkCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton) {
        Q_EMIT pointerUp(mouseInput(event));
    }
}

} // namespace kestrine
