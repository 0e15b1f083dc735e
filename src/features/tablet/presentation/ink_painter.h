#pragma once

#include "features/tablet/presentation/ink_drawing_state.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>

class QPainter;

namespace kestrine {

// Paints ink strokes into a box: the paper first, then each stroke point by point. A stroke's line
// width at a point is width x boxWidth / 1000 x (pressure + 0.6); its first point is a dot. Painting
// one more point of the last stroke onto a finished picture gives the same pixels as painting
// everything again, which is how the canvas draws a stroke in progress.
class InkPainter final {
public:
    static constexpr QRgb kPaper = 0xFFFFFDF7;
    // The preview picture measures the canvas's logical size times this, rounded up.
    static constexpr double kPreviewScale = 1.5;

    InkPainter() = delete;

    static float lineWidth(double strokeWidth, double boxWidth, double pressure);
    static void paintPaper(QPainter& painter, QSizeF box);
    // Paints point `index` of `stroke`: a dot for the first, else the line from the point before.
    static void paintPoint(QPainter& painter, QSizeF box, const InkStroke& stroke, size_t index);
    static void paint(QPainter& painter, QSizeF box, const InkStrokes& strokes);
    // The strokes drawn at `scale` for a canvas of `logicalSize`, from the vectors.
    static QImage render(const InkStrokes& strokes, QSizeF logicalSize, double scale);
    // The PNG preview of a canvas of `logicalSize`; empty when it cannot be made.
    static QByteArray previewPng(const InkStrokes& strokes, QSizeF logicalSize);
};

} // namespace kestrine
