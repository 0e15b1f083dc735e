#include "features/books/data/epub_encodings.h"

#include "core/text/encoding.h"
#include "core/text/web_charset.h"
#include "core/text/web_encodings.h"

namespace kestrine {

namespace {

// How a text of the book is read (decodeDeclared): as UTF-8, UTF-32 after its byte order mark, an
// encoding of the web's table from `skip` on, or not at all.
struct PackageReading {
    enum class Kind { Utf8, Utf32Le, Utf32Be, Web, Unreadable };
    Kind kind = Kind::Utf8;
    text::WebEncoding web = text::WebEncoding::Utf8;
    qsizetype skip = 0;
};

PackageReading packageReadingOf(const QByteArray& bytes)
{
    using Kind = PackageReading::Kind;
    // Byte order marks, the longer UTF-32 ones first.
    const auto starts = [&bytes](std::initializer_list<unsigned char> prefix) {
        if (bytes.size() < qsizetype(prefix.size())) {
            return false;
        }
        qsizetype i = 0;
        for (const unsigned char byte : prefix) {
            if (static_cast<unsigned char>(bytes.at(i++)) != byte) {
                return false;
            }
        }
        return true;
    };
    if (starts({ 0xEF, 0xBB, 0xBF })) {
        return { Kind::Utf8 };
    }
    if (starts({ 0xFF, 0xFE, 0x00, 0x00 })) {
        return { Kind::Utf32Le };
    }
    if (starts({ 0x00, 0x00, 0xFE, 0xFF })) {
        return { Kind::Utf32Be };
    }
    // The rest as a browser reads an XHTML page (text::sniffPageEncoding): its UTF-16, its XML
    // declaration, else the meta its producer wrote (as HTML pages named their encoding there only,
    // and a browser reads it, though an XML reader would not), else UTF-8.
    const text::PageEncoding found = text::sniffPageEncoding(
        bytes, text::PageMarkup::Xhtml, std::nullopt, [](QByteArrayView) { return text::WebEncoding::Utf8; });
    switch (found.encoding) {
    case text::WebEncoding::Utf8:
        return { Kind::Utf8 };
    // Shown by a browser as one replacement character: nothing of the page can be read.
    case text::WebEncoding::Replacement:
        return { Kind::Unreadable };
    default:
        return { Kind::Web, found.encoding, found.skip };
    }
}

// UTF-32 after its byte order mark (dropped): a unit that is no character (past U+10FFFF, or a
// surrogate) and bytes left over at the end are each one U+FFFD, and `bad` tells whether any were.
QString packageUtf32(const QByteArray& bytes, bool bigEndian, bool& bad)
{
    QString text;
    text.reserve(bytes.size() / 4);
    bad = bytes.size() % 4 != 0;
    for (qsizetype at = 4; at + 4 <= bytes.size(); at += 4) {
        char32_t point = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned char>(bytes.at(at + (bigEndian ? i : 3 - i)));
            point = point << 8 | byte;
        }
        if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            text.append(QChar::ReplacementCharacter);
            bad = true;
        } else if (point >= 0x10000) {
            text.append(QChar(QChar::highSurrogate(point))).append(QChar(QChar::lowSurrogate(point)));
        } else {
            text.append(QChar(char16_t(point)));
        }
    }
    if (bytes.size() % 4 != 0) {
        text.append(QChar::ReplacementCharacter);
    }
    return text;
}

} // namespace

std::optional<QString> EpubEncodings::decodeDeclared(const QByteArray& bytes, bool* utf8, bool* replaced)
{
    if (utf8) {
        *utf8 = false;
    }
    if (replaced) {
        *replaced = false;
    }
    // What was no text in the encoding was written as U+FFFD: the text when replacing, else none.
    const auto settle = [replaced](std::optional<QString> text, bool bad) -> std::optional<QString> {
        if (!text || (bad && !replaced)) {
            return std::nullopt;
        }
        if (replaced) {
            *replaced = bad;
        }
        return text;
    };
    const PackageReading reading = packageReadingOf(bytes);
    switch (reading.kind) {
    case PackageReading::Kind::Utf8: {
        bool bad = false;
        QString text = text::decodeUtf8Replacing(bytes, &bad);
        // Read as UTF-8; and when replacing, only bytes with nothing replaced can be parsed as they are.
        if (utf8) {
            *utf8 = !(bad && replaced);
        }
        return settle(std::move(text), bad);
    }
    case PackageReading::Kind::Utf32Le:
    case PackageReading::Kind::Utf32Be: {
        bool bad = false;
        QString text = packageUtf32(bytes, reading.kind == PackageReading::Kind::Utf32Be, bad);
        return settle(std::move(text), bad);
    }
    case PackageReading::Kind::Web: {
        bool bad = false;
        std::optional<QString> text = text::decodeWeb(reading.web, QByteArrayView(bytes).sliced(reading.skip), &bad);
        return settle(std::move(text), bad);
    }
    case PackageReading::Kind::Unreadable:
        break;
    }
    return std::nullopt;
}

std::optional<EpubPageText> EpubEncodings::decodePage(QByteArray bytes)
{
    EpubPageText page;
    if (packageReadingOf(bytes).kind == PackageReading::Kind::Utf8) {
        // Most pages are UTF-8 already: checked where they lie and parsed as they are, never turned
        // into a text of their own (which took as long as parsing them).
        if (text::isUtf8(bytes)) {
            page.utf8 = std::move(bytes);
            return page;
        }
        page.utf8 = text::decodeUtf8Replacing(bytes, &page.replaced).toUtf8();
        return page;
    }
    std::optional<QString> text = decodeDeclared(bytes, nullptr, &page.replaced);
    if (!text) {
        return std::nullopt;
    }
    page.utf8 = text->toUtf8();
    return page;
}

} // namespace kestrine
