/*
 * Decodes markdown image bytes by handing them, with the pixel cap, to decodeImageWithin.
 */
#include "shared/markdown/markdown_image.h"

#include "shared/images/image_decoding.h"

namespace kestrine {

QImage decodeMarkdownImage(const QByteArray& bytes, qint64 maxPixels)
{
    return decodeImageWithin(bytes, maxPixels);
}

} // namespace kestrine
