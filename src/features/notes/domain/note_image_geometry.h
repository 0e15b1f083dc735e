#pragma once

#include "features/notes/domain/note_image_style.h"

#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

#include <optional>

namespace kestrine {

// The geometry of a styled image block and of the cropper, kept apart from the widgets that draw
// them. Sizes are logical pixels unless they say pixels.

// A cropped block: a box of the block's width showing exactly the crop rectangle of the image.
struct NoteImageCropBox {
    QSizeF box;
    // Logical pixels per image pixel.
    double scale = 1;
    // Where the image's top-left corner goes, relative to the box (the crop's corner lands at 0, 0).
    QPointF imageOffset;
};

// The box for `crop` of an image of `imagePixels` at `blockWidth`; none when the size or the crop's
// size in pixels is not positive (the block then shows the picture uncropped).
std::optional<NoteImageCropBox> noteImageCropBox(double blockWidth, QSizeF imagePixels, const NoteImageCrop& crop);

// The clip of a shape on a box of `size`; an empty path means no clip (rectangle).
QPainterPath noteImageClipPath(NoteImageShape shape, double radius, QSizeF size);

// The width chip's percentage: widthFactor × 100 rounded half away from zero.
int noteImageWidthPercent(double widthFactor);

// The cropper: a frame of a chosen aspect into which the picture is fitted whole.
struct NoteCropperFit {
    double k = 0; // frame pixels per image pixel at scale 1
    double w = 0; // the picture's shown width at scale 1
    double h = 0;
    double ox = 0; // its offset inside the frame
    double oy = 0;
};
NoteCropperFit noteCropperFit(QSizeF frame, QSizeF imagePixels);

// The frame size for the available width, the window's height and the frame's aspect (width over
// height): as wide as available, but never taller than half the window.
QSizeF noteCropperFrameSize(double availableWidth, double windowHeight, double aspect);

// The aspect the cropper starts with for a stored crop: its size in pixels, width over height; none
// without a crop or when that size is not positive.
std::optional<double> noteCropperStartAspect(QSizeF imagePixels, const std::optional<NoteImageCrop>& crop);

// A pan-and-zoom transform: picture points map to frame points as p × scale + translation.
struct NoteCropperTransform {
    double scale = 1;
    QPointF translation;

    bool operator==(const NoteCropperTransform&) const = default;
};
inline constexpr double kNoteCropperMinScale = 1;
inline constexpr double kNoteCropperMaxScale = 6;

// The starting transform: identity, or the one that makes the stored crop cover the frame with its
// top-left corner at the frame's.
NoteCropperTransform noteCropperStartTransform(
    QSizeF frame, QSizeF imagePixels, const std::optional<NoteImageCrop>& crop);

// The crop the frame shows under `transform`, each side clamped to 0..1; the whole image when the
// scale is not positive.
NoteImageCrop noteCropperComputeCrop(QSizeF frame, QSizeF imagePixels, const NoteCropperTransform& transform);

// Zooms `transform` by `factor` about `focus` (a frame point), keeping the scale within the limits
// and the frame covered (the view never pans past the edges of its content).
NoteCropperTransform noteCropperZoom(const NoteCropperTransform& transform, double factor, QPointF focus, QSizeF frame);
// Moves `transform` by `delta`, keeping the frame covered.
NoteCropperTransform noteCropperPan(const NoteCropperTransform& transform, QPointF delta, QSizeF frame);

} // namespace kestrine
