/*
 * Does the arithmetic for drawing cropped and shaped image blocks and for panning and zooming in
 * the cropper. A crop is held as fractions of the image, while boxes, frames and translations are
 * in shown pixels. In the cropper, a stored crop gives the starting aspect and transform, zoom and
 * pan derive new transforms from it, and noteCropperComputeCrop turns the last one back into a
 * crop. That way back is right only if the same frame and image size are passed throughout, as
 * both directions rest on noteCropperFit.
 */
#include "features/notes/domain/note_image_geometry.h"

#include <algorithm>
#include <cmath>

namespace kestrine {

std::optional<NoteImageCropBox> noteImageCropBox(double blockWidth, QSizeF imagePixels, const NoteImageCrop& crop)
{
    const double cropWidth = crop.width() * imagePixels.width();
    const double cropHeight = crop.height() * imagePixels.height();
    // Written as a negated "greater than 0" so that NaN sizes are refused as well; it also keeps
    // the divisions below from dividing by 0.
    if (!(imagePixels.width() > 0 && imagePixels.height() > 0 && cropWidth > 0 && cropHeight > 0 && blockWidth > 0)) {
        return std::nullopt;
    }
    NoteImageCropBox result;
    result.scale = blockWidth / cropWidth;
    // An image of 1000 × 500 cropped to 0.25..0.75 across and its full height is 500 × 500 pixels;
    // at block width 250 the scale is 0.5, the box 250 × 250 and the offset -0.25 × 1000 × 0.5 =
    // -125 across.
    result.box = QSizeF(blockWidth, blockWidth * cropHeight / cropWidth);
    result.imageOffset
        = QPointF(-crop.left * imagePixels.width() * result.scale, -crop.top * imagePixels.height() * result.scale);
    return result;
}

QPainterPath noteImageClipPath(NoteImageShape shape, double radius, QSizeF size)
{
    QPainterPath path;
    const QRectF box(QPointF(0, 0), size);
    // Radii larger than the box are scaled down evenly, so a capsule keeps round ends on its shorter
    // sides instead of turning into an ellipse.
    const auto rounded = [&](double r) {
        // Half of the shorter side is the limit: radius 30 on a box of 100 × 40 becomes 20. A
        // negative radius becomes 0.
        const double fitted = std::max(0.0, std::min({ r, size.width() / 2, size.height() / 2 }));
        path.addRoundedRect(box, fitted, fitted);
    };
    switch (shape) {
    case NoteImageShape::Rectangle:
        break;
    case NoteImageShape::Rounded:
        rounded(radius);
        break;
    case NoteImageShape::Capsule:
        // Just a radius far beyond usual box sizes, which the limit above brings down to half the
        // shorter side.
        rounded(9999);
        break;
    case NoteImageShape::Circle:
        path.addEllipse(box);
        break;
    case NoteImageShape::Diamond:
        path.moveTo(size.width() / 2, 0);
        path.lineTo(size.width(), size.height() / 2);
        path.lineTo(size.width() / 2, size.height());
        path.lineTo(0, size.height() / 2);
        path.closeSubpath();
        break;
    }
    return path;
}

int noteImageWidthPercent(double widthFactor)
{
    return int(std::round(widthFactor * 100));
}

NoteCropperFit noteCropperFit(QSizeF frame, QSizeF imagePixels)
{
    NoteCropperFit fit;
    // The zeros of the default fit mark the failure; noteCropperComputeCrop checks for them before
    // it divides.
    if (!(imagePixels.width() > 0 && imagePixels.height() > 0)) {
        return fit;
    }
    // The smaller ratio lets the whole picture fit, and the rest is split evenly as margin. A 600
    // × 300 image in a 300 × 300 frame gets k = 0.5, w = 300, h = 150, ox = 0 and oy = 75.
    fit.k = std::min(frame.width() / imagePixels.width(), frame.height() / imagePixels.height());
    fit.w = imagePixels.width() * fit.k;
    fit.h = imagePixels.height() * fit.k;
    fit.ox = (frame.width() - fit.w) / 2;
    fit.oy = (frame.height() - fit.h) / 2;
    return fit;
}

QSizeF noteCropperFrameSize(double availableWidth, double windowHeight, double aspect)
{
    // Also catches NaN, and keeps the division by the aspect from running with 0.
    if (!(aspect > 0)) {
        return QSizeF(availableWidth, 0);
    }
    double width = availableWidth;
    double height = width / aspect;
    // Height is limited first and the width follows from it, so the aspect holds: 400 available,
    // window height 600 and aspect 1 give 300 × 300.
    if (height > windowHeight / 2) {
        height = windowHeight / 2;
        width = aspect * height;
    }
    return QSizeF(width, height);
}

std::optional<double> noteCropperStartAspect(QSizeF imagePixels, const std::optional<NoteImageCrop>& crop)
{
    if (!crop) {
        return std::nullopt;
    }
    const double width = crop->width() * imagePixels.width();
    const double height = crop->height() * imagePixels.height();
    if (!(width > 0 && height > 0)) {
        return std::nullopt;
    }
    return width / height;
}

NoteCropperTransform noteCropperStartTransform(
    QSizeF frame, QSizeF imagePixels, const std::optional<NoteImageCrop>& crop)
{
    if (!crop || !(imagePixels.width() > 0 && imagePixels.height() > 0)) {
        return {};
    }
    const NoteCropperFit fit = noteCropperFit(frame, imagePixels);
    const double shownWidth = crop->width() * fit.w;
    const double shownHeight = crop->height() * fit.h;
    if (!(shownWidth > 0 && shownHeight > 0)) {
        return {};
    }
    // The larger ratio makes the crop cover the frame in both directions; when crop and frame have
    // the same aspect, both ratios are equal.
    const double scale = std::max(frame.width() / shownWidth, frame.height() / shownHeight);
    // The crop's corner, margin included, is moved to 0, 0. In a 300 × 300 frame, the right half
    // of a 600 × 300 image is shown 150 × 150, so the scale is 2 and the translation -(0 + 150) ×
    // 2 = -300 and -(75 + 0) × 2 = -150.
    return NoteCropperTransform { scale,
        QPointF(-(fit.ox + crop->left * fit.w) * scale, -(fit.oy + crop->top * fit.h) * scale) };
}

NoteImageCrop noteCropperComputeCrop(QSizeF frame, QSizeF imagePixels, const NoteCropperTransform& transform)
{
    const double s = transform.scale;
    const NoteCropperFit fit = noteCropperFit(frame, imagePixels);
    if (!(s > 0) || !(fit.w > 0 && fit.h > 0)) {
        return NoteImageCrop {};
    }
    const double tx = transform.translation.x();
    const double ty = transform.translation.y();
    const auto unit = [](double value) { return clampNoteImageNumber(value, 0.0, 1.0); };
    // Undoes the translation, the scale and the fit for the frame's corners in turn. For scale 2
    // and translation -300, -150 in the example of noteCropperStartTransform, left is (300 / 2 -
    // 0) / 300 = 0.5 and top (150 / 2 - 75) / 150 = 0. Where the frame shows margin the result
    // falls outside 0..1, hence the clamp.
    return NoteImageCrop {
        unit(((0 - tx) / s - fit.ox) / fit.w),
        unit(((0 - ty) / s - fit.oy) / fit.h),
        unit(((frame.width() - tx) / s - fit.ox) / fit.w),
        unit(((frame.height() - ty) / s - fit.oy) / fit.h),
    };
}

namespace {

// The content is as large as the frame at scale 1, so at scale 2 a frame 300 wide allows
// translations from -300 to 0. The scale must be at least 1, or the lower bound would exceed the
// upper one, which std::clamp does not allow.
NoteCropperTransform noteCropperCovering(NoteCropperTransform transform, QSizeF frame)
{
    transform.translation.setX(std::clamp(transform.translation.x(), frame.width() * (1 - transform.scale), 0.0));
    transform.translation.setY(std::clamp(transform.translation.y(), frame.height() * (1 - transform.scale), 0.0));
    return transform;
}

} // namespace

NoteCropperTransform noteCropperZoom(const NoteCropperTransform& transform, double factor, QPointF focus, QSizeF frame)
{
    const double scale = std::clamp(transform.scale * factor, kNoteCropperMinScale, kNoteCropperMaxScale);
    // The factor that really took effect: at scale 5 a factor of 2 stops at 6 and applies only
    // 1.2. Using the requested factor would shift the picture at the limits.
    const double applied = scale / transform.scale;
    // The picture point under the focus stays under it.
    return noteCropperCovering({ scale, focus - (focus - transform.translation) * applied }, frame);
}

NoteCropperTransform noteCropperPan(const NoteCropperTransform& transform, QPointF delta, QSizeF frame)
{
    return noteCropperCovering({ transform.scale, transform.translation + delta }, frame);
}

} // namespace kestrine
