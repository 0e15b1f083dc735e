/*
 * Draws a photo from two values, a zoom factor and a pan offset in widget pixels. The wheel and
 * drag handlers change them, clamp the pan and ask for a repaint. Painting derives the target
 * rectangle afresh, so the stored image is not rescaled.
 */
#include "features/quickcapture/presentation/shoot_photo_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace kestrine {

ShootPhotoView::ShootPhotoView(QImage image, QWidget* parent)
    : QWidget(parent)
    , _image(std::move(image))
{
    setObjectName(QStringLiteral("shootPhotoView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(120);
}

QRectF ShootPhotoView::fittedRect() const
{
    if (_image.isNull() || width() <= 0 || height() <= 0) {
        return {};
    }
    const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * _zoom;
    QRectF area(QPointF(), fitted);
    area.moveCenter(QRectF(rect()).center() + _pan);
    return area;
}

// Limits the pan to half of what overhangs the widget on each axis. A 400x300 photo in a 200x200
// widget fits as 200x150; at zoom 2 it is 400x300, so the pan may reach 100 across and 50 down. At
// zoom 1 nothing overhangs and the photo returns to the centre.
void ShootPhotoView::clampPan()
{
    const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * _zoom;
    const double slackX = qMax(0.0, (fitted.width() - width()) / 2);
    const double slackY = qMax(0.0, (fitted.height() - height()) / 2);
    _pan = QPointF(qBound(-slackX, _pan.x(), slackX), qBound(-slackY, _pan.y(), slackY));
}

void ShootPhotoView::paintEvent(QPaintEvent*)
{
    if (_image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fittedRect(), _image);
}

void ShootPhotoView::wheelEvent(QWheelEvent* event)
{
    // A wheel notch is 120 units, so one notch takes the zoom from 1.0 to 1.2 and the next to
    // 1.44.
    const double steps = event->angleDelta().y() / 120.0;
    _zoom = qBound(1.0, _zoom * std::pow(1.2, steps), kMaxZoom);
    clampPan();
    update();
    event->accept();
}

void ShootPhotoView::mousePressEvent(QMouseEvent* event)
{
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    _lastDrag = event->position();
}

void ShootPhotoView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    _pan += event->position() - _lastDrag;
    _lastDrag = event->position();
    clampPan();
    update();
}

} // namespace kestrine
