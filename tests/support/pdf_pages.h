#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

namespace kestrine::test {

// A real PDF of `pages` pages, each with its number as text, made here by Qt's own writer.
inline QByteArray pdfOfPages(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0) {
            writer.newPage();
        }
        painter.drawText(100, 100, QStringLiteral("Page %1").arg(i + 1));
    }
    painter.end();
    return bytes;
}

} // namespace kestrine::test
