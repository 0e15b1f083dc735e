/*
 * Shows one picture in a graphics view at a scale made of two factors: the fit to the viewport,
 * worked out afresh each time, and the zoom kept in _zoom. New pictures, zoom changes and resizes
 * all end in applyTransform, so the picture keeps its relative zoom when the window changes size.
 */
#include "features/tablet/presentation/pan_zoom_image_view.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kestrine {

PanZoomImageView::PanZoomImageView(double minZoom, double maxZoom, QWidget* parent)
    : QGraphicsView(parent)
    , _minZoom(minZoom)
    , _maxZoom(maxZoom)
{
    setScene(new QGraphicsScene(this));
    setDragMode(QGraphicsView::ScrollHandDrag);
    setFrameShape(QFrame::NoFrame);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("background: transparent;"));
}

void PanZoomImageView::setImage(const QImage& image)
{
    scene()->clear();
    // clear() has deleted the old item, so the pointer must not outlive it: applyTransform relies
    // on null to mean no picture.
    _item = nullptr;
    _zoom = 1.0;
    if (image.isNull()) {
        scene()->setSceneRect(QRectF());
        resetTransform();
        return;
    }
    _item = scene()->addPixmap(QPixmap::fromImage(image));
    _item->setTransformationMode(Qt::SmoothTransformation);
    scene()->setSceneRect(_item->boundingRect());
    applyTransform();
}

void PanZoomImageView::setZoom(double zoom)
{
    _zoom = std::clamp(zoom, _minZoom, _maxZoom);
    applyTransform();
}

void PanZoomImageView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    applyTransform();
}

void PanZoomImageView::wheelEvent(QWheelEvent* event)
{
    // One wheel notch of 120 multiplies the zoom by 1.0015^120, about 1.2, and a notch back
    // divides it by the same.
    setZoom(_zoom * std::pow(1.0015, event->angleDelta().y()));
    event->accept();
}

void PanZoomImageView::applyTransform()
{
    if (!_item || _item->boundingRect().isEmpty()) {
        return;
    }
    const QRectF bounds = _item->boundingRect();
    const double fit = std::min(viewport()->width() / bounds.width(), viewport()->height() / bounds.height());
    setTransform(QTransform::fromScale(fit * _zoom, fit * _zoom));
}

} // namespace kestrine
