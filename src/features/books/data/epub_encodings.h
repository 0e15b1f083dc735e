#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrine {

// A page's text as UTF-8, for the parser.
struct EpubPageText {
    QByteArray utf8;
    // Bytes that were no text in the page's encoding were read as U+FFFD.
    bool replaced = false;
};

// The encodings a book's texts are read in: the one each declares, as a reading system reads it.
class EpubEncodings final {
public:
    EpubEncodings() = delete;

    // A text of the book by the encoding it declares: a byte order mark (UTF-8, UTF-16, UTF-32), else
    // UTF-16 known by the zero byte of its first character (markup and white space are ASCII), else
    // the encoding its XML declaration's label names as a browser reads the label
    // (text::webEncodingForLabel: "ISO-8859-1" is windows-1252, "gb2312" GBK), else the one a meta
    // element names near its start (text::metaCharset), else UTF-8 (a UTF-16 label in ASCII bytes
    // too). None for a label of the replacement
    // encoding, which a browser shows as one replacement character, or an encoding this system cannot
    // decode. Without `replaced`, read strictly: none when the bytes are not text in that encoding;
    // with it, such bytes become U+FFFD as a browser's decoder writes them, and it tells whether any
    // did. `utf8` tells whether the bytes were read as UTF-8 and, when replacing, nothing was replaced
    // (then they can be parsed as they are).
    static std::optional<QString> decodeDeclared(
        const QByteArray& bytes, bool* utf8 = nullptr, bool* replaced = nullptr);

    // A page of the book as a reading system reads it: decodeDeclared, replacing what is no text in
    // its encoding, as UTF-8 (a page in UTF-8 with nothing to replace is its own bytes). None when
    // nothing of it can be read.
    static std::optional<EpubPageText> decodePage(QByteArray bytes);
};

} // namespace kestrine
