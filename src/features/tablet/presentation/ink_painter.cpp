/*
 * Draws ink strokes whose points are stored as fractions of the box, so the same strokes fit a box
 * of any size. paintPoint scales one point and draws it; paint lays the paper and then takes the
 * strokes in order, so later ones cover earlier ones. render does this on a fresh image, and
 * previewPng encodes the result.
 */
#include "features/tablet/presentation/ink_painter.h"

#include <QBuffer>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace kestrine {

float InkPainter::lineWidth(double strokeWidth, double boxWidth, double pressure)
{
    // A stroke of width 4 in a box 500 wide at pressure 0.4 gives 4 x 500 / 1000 x 1.0 = 2. At
    // pressure 0 it still keeps 0.6 of its scaled width.
    return float(strokeWidth * boxWidth / InkDrawing::kCanvasWidth * (pressure + 0.6));
}

void InkPainter::paintPaper(QPainter& painter, QSizeF box)
{
    painter.fillRect(QRectF(QPointF(0, 0), box), QColor::fromRgba(kPaper));
}

void InkPainter::paintPoint(QPainter& painter, QSizeF box, const InkStroke& stroke, size_t index)
{
    const QColor colour = QColor::fromRgba(QRgb(quint32(stroke.color)));
    const InkPoint& point = stroke.points[index];
    const qreal width = lineWidth(stroke.width, box.width(), point.pressure);
    const QPointF at(point.x * box.width(), point.y * box.height());
    if (index == 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(at, width / 2, width / 2);
        return;
    }
    const InkPoint& previous = stroke.points[index - 1];
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(previous.x * box.width(), previous.y * box.height()), at);
}

void InkPainter::paint(QPainter& painter, QSizeF box, const InkStrokes& strokes)
{
    paintPaper(painter, box);
    for (const auto& stroke : strokes) {
        for (size_t i = 0; i < stroke->points.size(); ++i) {
            paintPoint(painter, box, *stroke, i);
        }
    }
}

QImage InkPainter::render(const InkStrokes& strokes, QSizeF logicalSize, double scale)
{
    const QSizeF box = logicalSize * scale;
    // A box 499.5 wide takes 500 pixels, so no part of it is cut off, while the points still scale
    // by 499.5.
    const QSize pixels(int(std::ceil(box.width())), int(std::ceil(box.height())));
    if (pixels.isEmpty()) {
        return {};
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before anything blends onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, box, strokes);
    return image;
}

QByteArray InkPainter::previewPng(const InkStrokes& strokes, QSizeF logicalSize)
{
    const QImage image = render(strokes, logicalSize, kPreviewScale);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return {};
    }
    return bytes;
}

} // namespace kestrine
