#pragma once

#include <QByteArray>
#include <QString>

// A text written in a test's source (UTF-8, Chinese included) as a QString.
inline QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The text's UTF-16 code units as bytes, in either order, without a byte order mark.
inline QByteArray utf16Bytes(const QString& text, bool bigEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
}
