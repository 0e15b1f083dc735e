#include "shared/images/image_decoding.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace kestrine {

QImage decodeImageWithin(const QByteArray& bytes, qint64 maxPixels, bool applyOrientation)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (applyOrientation) {
        reader.setAutoTransform(true);
    }
    const QSize size = reader.size();
    // The reader reports the header's size before decoding; refuse what would not fit.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > maxPixels) {
        return {};
    }
    // And a format whose header lies about its size still stops at Qt's own allocation limit.
    reader.setAllocationLimit(int(maxPixels * 4 / (1024 * 1024)) + 1);
    QImage image = reader.read();
    if (image.isNull() || qint64(image.width()) * image.height() > maxPixels) {
        return {};
    }
    return image;
}

QImage decodeImageFile(const QString& path, int maxHeight)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImage image = decodeImageWithin(file.readAll());
    if (maxHeight > 0 && image.height() > maxHeight) {
        image = image.scaledToHeight(maxHeight, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace kestrine
