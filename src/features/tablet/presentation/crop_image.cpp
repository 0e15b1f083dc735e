/*
 * Turns encoded picture bytes into a cropped, turned PNG and works out the matching crop rectangle
 * for a picture that is not turned. cropImage checks the rectangle, lets cropDecode read the
 * picture at a bounded size, turns it, and only then applies the rectangle as fractions of the
 * turned picture. The functions share no state, so they can run on a worker thread, and they
 * report failure by throwing.
 */
#include "features/tablet/presentation/crop_image.h"

#include "core/errors/app_failure.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

const QString kCropBadRect = QStringLiteral("裁切范围无效");
const QString kCropTooManyPixels = QStringLiteral("图片像素过大，请选择 4000 万像素以内图片");

// Brings any count into 0..3, negative ones too: -1 gives -1 % 4 = -1, then 3, and 5 gives 1.
int cropTurns(int quarterTurns)
{
    return ((quarterTurns % 4) + 4) % 4;
}

// Half away from zero, held within 1..max.
int cropSide(double value, int max)
{
    return std::clamp(int(std::round(value)), 1, max);
}

QImage cropDecode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header alone: no pixel is decoded before the size is known to be acceptable.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        throw FormatError(QStringLiteral("Invalid image data"));
    }
    // Widened to 64 bits before multiplying, because 50000 by 50000 would already overflow an int.
    if (qint64(size.width()) * size.height() > CropLimits::kMaxPixels) {
        throw ArgumentError(kCropTooManyPixels);
    }
    // Capped at 1.0, so small pictures are never enlarged. One twice as wide as kMaxSide gets 0.5
    // on both sides and keeps its proportions.
    const double scale = std::min(1.0, double(CropLimits::kMaxSide) / std::max(size.width(), size.height()));
    const QSize target(
        cropSide(size.width() * scale, CropLimits::kMaxSide), cropSide(size.height() * scale, CropLimits::kMaxSide));
    if (target != size) {
        reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw FormatError(QStringLiteral("Invalid image data: ") + reader.errorString());
    }
    // Covers a decoder that returns another size than the one asked for, so callers get exactly
    // the target.
    if (image.size() != target) {
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace

QByteArray cropImage(const QByteArray& bytes, CropRect rect, int quarterTurns)
{
    // Written as a negated list of what must hold so that NaN is refused as well: each comparison
    // with NaN is false.
    if (!(rect.left >= 0 && rect.top >= 0 && rect.right <= 1 && rect.bottom <= 1
            && rect.right - rect.left >= CropLimits::kMinSpan && rect.bottom - rect.top >= CropLimits::kMinSpan)) {
        throw ArgumentError(kCropBadRect);
    }
    QImage turned;
    {
        const QImage decoded = cropDecode(bytes);
        const int q = cropTurns(quarterTurns);
        // Quarter turns of QImage move pixels exactly.
        turned = q == 0 ? decoded : decoded.transformed(QTransform().rotate(90.0 * q));
    }
    // Measured after turning: a decoded 400 by 300 picture turned once is 300 by 400, so left 0.1
    // means x = 30.
    const double width = turned.width();
    const double height = turned.height();
    const QRectF source(
        QPointF(rect.left * width, rect.top * height), QPointF(rect.right * width, rect.bottom * height));
    const QSize output(cropSide(source.right() - source.left(), CropLimits::kMaxOutputSide),
        cropSide(source.bottom() - source.top(), CropLimits::kMaxOutputSide));
    QImage result(output, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and drawing blends over them, so it is cleared first to
    // keep the source's transparency.
    result.fill(Qt::transparent);
    {
        // The block ends the painter before the image is encoded.
        QPainter painter(&result);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(output)), turned, source);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(result)) {
        throw FormatError(QStringLiteral("Cannot encode image: ") + writer.errorString());
    }
    return png;
}

// Maps a rectangle chosen on the picture after its clockwise turns back to the unturned picture,
// in fractions of each side. One turn with horizontal 0.1 to 0.4 and vertical 0.2 to 0.6 gives
// left 0.2, top 0.6, right 0.6, bottom 0.9. Where a side is mirrored, start and end trade places,
// so left stays below right and top below bottom.
QRectF cropMaskRect(
    double horizontalStart, double horizontalEnd, double verticalStart, double verticalEnd, int quarterTurns)
{
    const double hs = horizontalStart;
    const double he = horizontalEnd;
    const double vs = verticalStart;
    const double ve = verticalEnd;
    switch (cropTurns(quarterTurns)) {
    case 1:
        return QRectF(QPointF(vs, 1 - he), QPointF(ve, 1 - hs));
    case 2:
        return QRectF(QPointF(1 - he, 1 - ve), QPointF(1 - hs, 1 - vs));
    case 3:
        return QRectF(QPointF(1 - ve, hs), QPointF(1 - vs, he));
    default:
        return QRectF(QPointF(hs, vs), QPointF(he, ve));
    }
}

} // namespace kestrine
