#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace kestrine::text {

// The encodings a page's label can name, as browsers (and the reading systems built on them) read
// labels: the WHATWG Encoding Standard's list. Labels name what browsers decode, not what the name
// once meant: "ISO-8859-1", "latin1" and "us-ascii" are windows-1252, "gb2312" is GBK.
enum class WebEncoding {
    Utf8,
    Ibm866,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_8I,
    Iso8859_10,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Iso8859_16,
    Koi8R,
    Koi8U,
    Macintosh,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    XMacCyrillic,
    Gbk,
    Gb18030,
    Big5,
    EucJp,
    Iso2022Jp,
    ShiftJis,
    EucKr,
    // Labels of encodings that let one text be read as different texts (ISO-2022-KR, HZ, ...):
    // a browser shows such a page as one replacement character.
    Replacement,
    Utf16Be,
    Utf16Le,
    XUserDefined,
};

// The encoding a label names: the label without the ASCII white space around it, in any case. None
// for a label that names no encoding.
std::optional<WebEncoding> webEncodingForLabel(QByteArrayView label);

// The standard's name of the encoding ("windows-1252", "GBK").
const char* webEncodingName(WebEncoding encoding);

// The bytes decoded as a browser decodes them: what is no text in the encoding becomes U+FFFD, and
// `replaced` (when given) tells whether anything did. No byte order mark is looked for. None when
// this system has no decoder for the encoding.
std::optional<QString> decodeWeb(WebEncoding encoding, QByteArrayView bytes, bool* replaced = nullptr);

// UTF-8 decoded as a browser decodes it: each maximal part of a sequence that is no UTF-8 becomes one
// U+FFFD. A leading byte order mark is kept as U+FEFF, as decodeUtf8Strict keeps it.
QString decodeUtf8Replacing(QByteArrayView bytes, bool* replaced = nullptr);

// Whether the bytes are UTF-8 that decodeUtf8Replacing reads without replacing anything: checked in
// place, eight bytes of ASCII at a time, without making the text (a page that is UTF-8 already is
// parsed as its own bytes).
bool isUtf8(QByteArrayView bytes);

} // namespace kestrine::text
