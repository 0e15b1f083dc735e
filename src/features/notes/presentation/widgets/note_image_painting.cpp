/*
 * Measures and paints an image's content: the picture, cropped and clipped to its shape, or a
 * message when there is no picture. Painting asks noteImageContentSize for its box, so layout and
 * drawing agree as long as both get the same width, style and picture.
 */
#include "features/notes/presentation/widgets/note_image_painting.h"

#include "core/design_system/tokens/app_typography.h"
#include "features/notes/domain/note_image_geometry.h"
#include "features/notes/presentation/widgets/note_preview_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

// Empty means the whole picture is shown, also when a crop is stored but the pixel size it refers
// to is still unknown.
std::optional<NoteImageCropBox> noteImageAppliedCrop(
    double blockWidth, const NoteImageStyle& style, const NoteImagePicture& picture)
{
    if (!style.crop || picture.webSource || !picture.cropPixels) {
        return std::nullopt;
    }
    return noteImageCropBox(blockWidth, QSizeF(*picture.cropPixels), *style.crop);
}

} // namespace

QFont noteImageMessageFont()
{
    QFont font = AppTypography::defaultFont();
    font.setPixelSize(note_preview_style::kImageMessageSize);
    return font;
}

// A message takes one line, ignores the width factor and is capped at the available width. A
// picture fills its share: 800 available at factor 0.5 makes 1000 by 500 come out as 400 by 200.
QSizeF noteImageContentSize(double availableWidth, const NoteImageStyle& style, const NoteImagePicture& picture)
{
    const double blockWidth = std::max(0.0, availableWidth * style.widthFactor);
    if (picture.image.isNull()) {
        const QFontMetricsF metrics(noteImageMessageFont());
        const QString text = picture.message.isEmpty() ? QStringLiteral(" ") : picture.message;
        return QSizeF(std::min(availableWidth, metrics.horizontalAdvance(text) + 2), metrics.height());
    }
    if (const std::optional<NoteImageCropBox> crop = noteImageAppliedCrop(blockWidth, style, picture)) {
        return crop->box;
    }
    const QSizeF own = picture.image.deviceIndependentSize();
    // Guards the division below.
    if (own.width() <= 0) {
        return QSizeF(blockWidth, 0);
    }
    return QSizeF(blockWidth, blockWidth * own.height() / own.width());
}

void paintNoteImageContent(
    QPainter& painter, const QRectF& area, const NoteImageStyle& style, const NoteImagePicture& picture)
{
    const QSizeF size = noteImageContentSize(area.width(), style, picture);
    const QRectF box(area.left() + (area.width() - size.width()) / 2, area.top(), size.width(), size.height());
    painter.save();
    if (picture.image.isNull()) {
        painter.setFont(noteImageMessageFont());
        painter.setPen(QColor::fromRgba(note_preview_style::kImageMuted));
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, picture.message);
        painter.restore();
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The clip path is built from a size alone, so the origin must move to the box first.
    painter.translate(box.topLeft());
    const QPainterPath clip = noteImageClipPath(style.shape, style.radius, box.size());
    // Intersecting keeps a clip the caller has already set.
    if (!clip.isEmpty()) {
        painter.setClipPath(clip, Qt::IntersectClip);
    } else {
        painter.setClipRect(QRectF(QPointF(), box.size()), Qt::IntersectClip);
    }
    const QImage& image = picture.image;
    if (const std::optional<NoteImageCropBox> crop = noteImageAppliedCrop(box.width(), style, picture)) {
        // Crops are measured on the image's own pixels; the decoded picture may differ in size.
        const QSizeF pixels(*picture.cropPixels);
        // The whole picture is scaled and shifted, and the clip cuts off the rest. For 4000 by
        // 2000 pixels at scale 0.1 the target is 400 by 200, even if the decoded image is 1000 by
        // 500.
        const QRectF target(crop->imageOffset, QSizeF(pixels.width() * crop->scale, pixels.height() * crop->scale));
        painter.drawImage(target, image);
    } else {
        painter.drawImage(QRectF(QPointF(), box.size()), image);
    }
    painter.restore();
}

} // namespace kestrine
