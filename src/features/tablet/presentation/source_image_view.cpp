/*
 * Shows one picture in a graphics view, scaled by its fit to the viewport times a zoom held within
 * fixed limits. The zoom is stored apart from the fit, so applyTransform can recompute the scale
 * after a new picture, a wheel turn or a resize without losing what the learner chose.
 */
#include "features/tablet/presentation/source_image_view.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kestrine {

SourceImageView::SourceImageView(QWidget* parent)
    : QGraphicsView(parent)
{
    setScene(new QGraphicsScene(this));
    setDragMode(QGraphicsView::ScrollHandDrag);
    setFrameShape(QFrame::NoFrame);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("background: transparent;"));
}

void SourceImageView::setImage(const QImage& image)
{
    // Deletes the previous item along with the rest of the scene, so _item has to be replaced
    // straight afterwards.
    scene()->clear();
    _item = scene()->addPixmap(QPixmap::fromImage(image));
    _item->setTransformationMode(Qt::SmoothTransformation);
    scene()->setSceneRect(_item->boundingRect());
    _zoom = 1.0;
    applyTransform();
}

void SourceImageView::setZoom(double zoom)
{
    _zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    applyTransform();
}

void SourceImageView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    applyTransform();
}

void SourceImageView::wheelEvent(QWheelEvent* event)
{
    setZoom(_zoom * std::pow(1.0015, event->angleDelta().y()));
    event->accept();
}

void SourceImageView::applyTransform()
{
    if (!_item || _item->boundingRect().isEmpty()) {
        return;
    }
    const QRectF bounds = _item->boundingRect();
    // The smaller ratio lets the whole picture show: 800 x 300 in a 400 x 300 viewport fits at
    // 0.5, and zoom 2 then draws it at full size.
    const double fit = std::min(viewport()->width() / bounds.width(), viewport()->height() / bounds.height());
    setTransform(QTransform::fromScale(fit * _zoom, fit * _zoom));
}

} // namespace kestrine
