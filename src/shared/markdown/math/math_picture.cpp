/*
 * Rasterises a typeset formula at the size and colour asked for. The SVG's view box gives the
 * logical size, padding puts the baseline where inline "middle" alignment expects it, and the
 * device pixel ratio is lowered if the picture would be too large. Failures come back as a picture
 * with an empty image and an error text.
 */
#include "shared/markdown/math/math_picture.h"

#include "shared/markdown/math/math_svg.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace kestrine {

namespace {

constexpr auto kMathPictureBroken = "无法显示公式";

} // namespace

MathPicture drawMathPicture(const MathSvg& svg, const MathRequest& request)
{
    if (!svg.error.isEmpty()) {
        return { .image = {}, .baseline = 0, .error = svg.error, .asSource = svg.asSource };
    }
    QSvgRenderer renderer(prepareMathSvg(svg.svg, request.color).toUtf8());
    const QRectF box = renderer.viewBoxF();
    if (box.isEmpty() || !renderer.isValid() || request.em <= 0) {
        return { .image = {}, .baseline = 0, .error = QString::fromUtf8(kMathPictureBroken) };
    }
    // View box units are 1/1000 em, with y = 0 on the baseline and negative above it. At em 16, a
    // box from -750 to 250 gives ascent 12 and depth 4.
    const qreal scale = request.em / 1000.0;
    const qreal width = box.width() * scale;
    const qreal ascent = -box.top() * scale;
    const qreal depth = box.bottom() * scale;
    const qreal halfX = request.xHeight / 2.0;
    // With those numbers and xHeight 8, `shift` is 4 - 12 + 4 = -4, so 4 go below and the height
    // is 20. The baseline at 12 then equals (20 + 4) / 2.
    const qreal shift = depth - ascent + halfX;
    qreal padTop = std::max<qreal>(shift, 0);
    qreal padBottom = std::max<qreal>(-shift, 0);
    const qreal height = padTop + ascent + depth + padBottom;

    qreal ratio = std::max<qreal>(request.devicePixelRatio, 0.1);
    const qreal devicePixels = width * height * ratio * ratio;
    if (devicePixels > kMathPictureMaxPixels) {
        // The area grows with the square of the ratio, hence the root: four times the limit halves
        // the ratio.
        ratio *= std::sqrt(kMathPictureMaxPixels / devicePixels);
    }
    // A long, thin formula can pass the area limit and still be too long on one side.
    ratio = std::min(
        { ratio, kMathPictureMaxSide / std::max<qreal>(width, 1), kMathPictureMaxSide / std::max<qreal>(height, 1) });
    const int pixelWidth = std::max(1, int(std::ceil(width * ratio)));
    const int pixelHeight = std::max(1, int(std::ceil(height * ratio)));
    // The rounding to whole pixels is shared between top and bottom, keeping the middle in place.
    const qreal extra = pixelHeight / ratio - height;
    padTop += extra / 2;

    QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, padTop, width, ascent + depth));
    painter.end();
    return { .image = image, .baseline = padTop + ascent, .error = {} };
}

} // namespace kestrine
