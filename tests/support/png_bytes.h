#pragma once

// A picture of one colour as the bytes of a PNG file, for pictures a test serves or stores.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace kestrine::test {

inline QByteArray pngBytes(int width, int height, QColor color = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace kestrine::test
