#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QTextCharFormat>

#include <variant>

namespace kestrine {

// The most pixels an image decoded for a markdown document may have (about 64 MB as 32-bit
// pixels): a crafted file that claims a huge size is refused before anything is allocated.
inline constexpr qint64 kMarkdownImageMaxPixels = 16 * 1024 * 1024;

// Decodes image bytes within the pixel cap; a null image when they do not decode or are too large.
QImage decodeMarkdownImage(const QByteArray& bytes, qint64 maxPixels = kMarkdownImageMaxPixels);

// An image of the markdown text (`![alt](source "title")`) as the caller's image hook sees it.
struct MarkdownImageRequest {
    QString source;
    QString title;
    QString alt;
};

// What the image hook answers for one image: a picture (an image, or bytes the renderer decodes
// within its pixel cap), a message shown in its place, or an object of the caller's own (a char
// format whose object type the caller registered on the document's layout; it may draw and update
// itself, for example once a download arrives).
class MarkdownImage final {
public:
    struct Picture {
        QImage image;
        QSizeF size; // logical size; empty: the image's own
    };
    struct Bytes {
        QByteArray data;
        QSizeF size;
        QString failure; // shown when the bytes do not decode
    };
    struct Message {
        QString text;
    };
    struct Object {
        QTextCharFormat format;
    };

    static MarkdownImage picture(QImage image, QSizeF size = {})
    {
        return MarkdownImage(Picture { std::move(image), size });
    }
    static MarkdownImage bytes(QByteArray data, QString failure, QSizeF size = {})
    {
        return MarkdownImage(Bytes { std::move(data), size, std::move(failure) });
    }
    static MarkdownImage message(QString text) { return MarkdownImage(Message { std::move(text) }); }
    static MarkdownImage object(QTextCharFormat format) { return MarkdownImage(Object { std::move(format) }); }

    const std::variant<Picture, Bytes, Message, Object>& value() const { return _value; }

private:
    explicit MarkdownImage(std::variant<Picture, Bytes, Message, Object> value)
        : _value(std::move(value))
    {
    }

    std::variant<Picture, Bytes, Message, Object> _value;
};

} // namespace kestrine
