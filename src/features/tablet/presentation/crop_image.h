#pragma once

#include <QByteArray>
#include <QRectF>

namespace kestrine {

// A rectangle in fractions of the turned image: left and right of its width, top and bottom of
// its height.
struct CropRect {
    double left = 0;
    double top = 0;
    double right = 1;
    double bottom = 1;
};

struct CropLimits {
    static constexpr qint64 kMaxPixels = 40'000'000;
    static constexpr int kMaxSide = 2048;
    static constexpr int kMaxOutputSide = 4096;
    static constexpr double kMinSpan = 0.03;
};

// Decodes an image (its pixel count checked from the header before anything is decoded), scales it
// down to at most 2048 pixels on its long side, turns it clockwise by `quarterTurns` (modulo 4),
// cuts out `rect` and answers the PNG bytes. Fails with the argument errors "裁切范围无效" (before
// decoding) and "图片像素过大，请选择 4000 万像素以内图片", or a FormatError when the bytes do not
// decode. Blocks: call it on a worker.
QByteArray cropImage(const QByteArray& bytes, CropRect rect, int quarterTurns);

// The kept part as the crop page's mask draws it: the sliders' ranges over the turned image mapped
// back into fractions of the unturned image.
QRectF cropMaskRect(
    double horizontalStart, double horizontalEnd, double verticalStart, double verticalEnd, int quarterTurns);

} // namespace kestrine
