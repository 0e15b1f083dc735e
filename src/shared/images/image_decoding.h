#pragma once

#include "core/network/http_types.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kestrine {

// The most pixels an image from outside may have once decoded (about 64 MB as 32-bit pixels).
inline constexpr qint64 kImageMaxPixels = 16 * 1024 * 1024;
// The most bytes of one encoded picture fetched from the network, and the longest its download may
// take.
inline constexpr qint64 kImageMaxBytes = 20 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kImageDeadline = downloadDeadlineFor(kImageMaxBytes);

// Decodes image bytes within `maxPixels`: the size is checked from the header before anything is
// allocated, so a crafted file that claims a huge size is refused. A null image when the bytes do
// not decode or the picture is too large. With `applyOrientation`, a photo's orientation tag is
// applied, so the picture stands as it was taken.
QImage decodeImageWithin(const QByteArray& bytes, qint64 maxPixels = kImageMaxPixels, bool applyOrientation = false);

// The picture in a file, decoded the same way and, when `maxHeight` is above 0, scaled down to at
// most that height. Blocks on the file: call it on a worker thread.
QImage decodeImageFile(const QString& path, int maxHeight = 0);

} // namespace kestrine
