/*
 * Turns a label into an encoding, an encoding into its name, and bytes in that encoding into
 * UTF-16 text, by tables of constants and a switch. A caller passes the label to
 * webEncodingForLabel and gives the encoding it gets to decodeWeb, which picks a decoder: one
 * written out below, one from the Chinese, Japanese and Korean headers, or a Qt converter named in
 * kWebEncodings. Tables made at run time are function statics, built on first use and then only
 * read, so no call depends on an earlier one. UTF-8 has two readers, decodeUtf8Replacing and
 * isUtf8, which test lead and continuation bytes by the same ranges and must change together.
 */
#include "core/text/web_encodings.h"

#include "core/text/encoding.h"
#include "core/text/web_chinese_encodings.h"
#include "core/text/web_japanese_korean_encodings.h"

#include <QByteArray>
#include <QHash>
#include <QStringDecoder>

#include <array>
#include <cstring>
#include <iterator>

namespace kestrine::text {

namespace {

// A label here must be in lower case and without white space around it: the lookup trims and
// lowers what it is given, then compares bytes exactly, so an entry with a capital would never be
// found.
struct WebLabel {
    const char* label;
    WebEncoding encoding;
};

// Every label of the Encoding Standard and the encoding it names.
constexpr WebLabel kWebLabels[] = {
    { "unicode-1-1-utf-8", WebEncoding::Utf8 },
    { "unicode11utf8", WebEncoding::Utf8 },
    { "unicode20utf8", WebEncoding::Utf8 },
    { "utf-8", WebEncoding::Utf8 },
    { "utf8", WebEncoding::Utf8 },
    { "x-unicode20utf8", WebEncoding::Utf8 },
    { "866", WebEncoding::Ibm866 },
    { "cp866", WebEncoding::Ibm866 },
    { "csibm866", WebEncoding::Ibm866 },
    { "ibm866", WebEncoding::Ibm866 },
    { "csisolatin2", WebEncoding::Iso8859_2 },
    { "iso-8859-2", WebEncoding::Iso8859_2 },
    { "iso-ir-101", WebEncoding::Iso8859_2 },
    { "iso8859-2", WebEncoding::Iso8859_2 },
    { "iso88592", WebEncoding::Iso8859_2 },
    { "iso_8859-2", WebEncoding::Iso8859_2 },
    { "iso_8859-2:1987", WebEncoding::Iso8859_2 },
    { "l2", WebEncoding::Iso8859_2 },
    { "latin2", WebEncoding::Iso8859_2 },
    { "csisolatin3", WebEncoding::Iso8859_3 },
    { "iso-8859-3", WebEncoding::Iso8859_3 },
    { "iso-ir-109", WebEncoding::Iso8859_3 },
    { "iso8859-3", WebEncoding::Iso8859_3 },
    { "iso88593", WebEncoding::Iso8859_3 },
    { "iso_8859-3", WebEncoding::Iso8859_3 },
    { "iso_8859-3:1988", WebEncoding::Iso8859_3 },
    { "l3", WebEncoding::Iso8859_3 },
    { "latin3", WebEncoding::Iso8859_3 },
    { "csisolatin4", WebEncoding::Iso8859_4 },
    { "iso-8859-4", WebEncoding::Iso8859_4 },
    { "iso-ir-110", WebEncoding::Iso8859_4 },
    { "iso8859-4", WebEncoding::Iso8859_4 },
    { "iso88594", WebEncoding::Iso8859_4 },
    { "iso_8859-4", WebEncoding::Iso8859_4 },
    { "iso_8859-4:1988", WebEncoding::Iso8859_4 },
    { "l4", WebEncoding::Iso8859_4 },
    { "latin4", WebEncoding::Iso8859_4 },
    { "csisolatincyrillic", WebEncoding::Iso8859_5 },
    { "cyrillic", WebEncoding::Iso8859_5 },
    { "iso-8859-5", WebEncoding::Iso8859_5 },
    { "iso-ir-144", WebEncoding::Iso8859_5 },
    { "iso8859-5", WebEncoding::Iso8859_5 },
    { "iso88595", WebEncoding::Iso8859_5 },
    { "iso_8859-5", WebEncoding::Iso8859_5 },
    { "iso_8859-5:1988", WebEncoding::Iso8859_5 },
    { "arabic", WebEncoding::Iso8859_6 },
    { "asmo-708", WebEncoding::Iso8859_6 },
    { "csiso88596e", WebEncoding::Iso8859_6 },
    { "csiso88596i", WebEncoding::Iso8859_6 },
    { "csisolatinarabic", WebEncoding::Iso8859_6 },
    { "ecma-114", WebEncoding::Iso8859_6 },
    { "iso-8859-6", WebEncoding::Iso8859_6 },
    { "iso-8859-6-e", WebEncoding::Iso8859_6 },
    { "iso-8859-6-i", WebEncoding::Iso8859_6 },
    { "iso-ir-127", WebEncoding::Iso8859_6 },
    { "iso8859-6", WebEncoding::Iso8859_6 },
    { "iso88596", WebEncoding::Iso8859_6 },
    { "iso_8859-6", WebEncoding::Iso8859_6 },
    { "iso_8859-6:1987", WebEncoding::Iso8859_6 },
    { "csisolatingreek", WebEncoding::Iso8859_7 },
    { "ecma-118", WebEncoding::Iso8859_7 },
    { "elot_928", WebEncoding::Iso8859_7 },
    { "greek", WebEncoding::Iso8859_7 },
    { "greek8", WebEncoding::Iso8859_7 },
    { "iso-8859-7", WebEncoding::Iso8859_7 },
    { "iso-ir-126", WebEncoding::Iso8859_7 },
    { "iso8859-7", WebEncoding::Iso8859_7 },
    { "iso88597", WebEncoding::Iso8859_7 },
    { "iso_8859-7", WebEncoding::Iso8859_7 },
    { "iso_8859-7:1987", WebEncoding::Iso8859_7 },
    { "sun_eu_greek", WebEncoding::Iso8859_7 },
    { "csiso88598e", WebEncoding::Iso8859_8 },
    { "csisolatinhebrew", WebEncoding::Iso8859_8 },
    { "hebrew", WebEncoding::Iso8859_8 },
    { "iso-8859-8", WebEncoding::Iso8859_8 },
    { "iso-8859-8-e", WebEncoding::Iso8859_8 },
    { "iso-ir-138", WebEncoding::Iso8859_8 },
    { "iso8859-8", WebEncoding::Iso8859_8 },
    { "iso88598", WebEncoding::Iso8859_8 },
    { "iso_8859-8", WebEncoding::Iso8859_8 },
    { "iso_8859-8:1988", WebEncoding::Iso8859_8 },
    { "visual", WebEncoding::Iso8859_8 },
    { "csiso88598i", WebEncoding::Iso8859_8I },
    { "iso-8859-8-i", WebEncoding::Iso8859_8I },
    { "logical", WebEncoding::Iso8859_8I },
    { "csisolatin6", WebEncoding::Iso8859_10 },
    { "iso-8859-10", WebEncoding::Iso8859_10 },
    { "iso-ir-157", WebEncoding::Iso8859_10 },
    { "iso8859-10", WebEncoding::Iso8859_10 },
    { "iso885910", WebEncoding::Iso8859_10 },
    { "l6", WebEncoding::Iso8859_10 },
    { "latin6", WebEncoding::Iso8859_10 },
    { "iso-8859-13", WebEncoding::Iso8859_13 },
    { "iso8859-13", WebEncoding::Iso8859_13 },
    { "iso885913", WebEncoding::Iso8859_13 },
    { "iso-8859-14", WebEncoding::Iso8859_14 },
    { "iso8859-14", WebEncoding::Iso8859_14 },
    { "iso885914", WebEncoding::Iso8859_14 },
    { "csisolatin9", WebEncoding::Iso8859_15 },
    { "iso-8859-15", WebEncoding::Iso8859_15 },
    { "iso8859-15", WebEncoding::Iso8859_15 },
    { "iso885915", WebEncoding::Iso8859_15 },
    { "iso_8859-15", WebEncoding::Iso8859_15 },
    { "l9", WebEncoding::Iso8859_15 },
    { "iso-8859-16", WebEncoding::Iso8859_16 },
    { "cskoi8r", WebEncoding::Koi8R },
    { "koi", WebEncoding::Koi8R },
    { "koi8", WebEncoding::Koi8R },
    { "koi8-r", WebEncoding::Koi8R },
    { "koi8_r", WebEncoding::Koi8R },
    { "koi8-ru", WebEncoding::Koi8U },
    { "koi8-u", WebEncoding::Koi8U },
    { "csmacintosh", WebEncoding::Macintosh },
    { "mac", WebEncoding::Macintosh },
    { "macintosh", WebEncoding::Macintosh },
    { "x-mac-roman", WebEncoding::Macintosh },
    { "dos-874", WebEncoding::Windows874 },
    { "iso-8859-11", WebEncoding::Windows874 },
    { "iso8859-11", WebEncoding::Windows874 },
    { "iso885911", WebEncoding::Windows874 },
    { "tis-620", WebEncoding::Windows874 },
    { "windows-874", WebEncoding::Windows874 },
    { "cp1250", WebEncoding::Windows1250 },
    { "windows-1250", WebEncoding::Windows1250 },
    { "x-cp1250", WebEncoding::Windows1250 },
    { "cp1251", WebEncoding::Windows1251 },
    { "windows-1251", WebEncoding::Windows1251 },
    { "x-cp1251", WebEncoding::Windows1251 },
    { "ansi_x3.4-1968", WebEncoding::Windows1252 },
    { "ascii", WebEncoding::Windows1252 },
    { "cp1252", WebEncoding::Windows1252 },
    { "cp819", WebEncoding::Windows1252 },
    { "csisolatin1", WebEncoding::Windows1252 },
    { "ibm819", WebEncoding::Windows1252 },
    { "iso-8859-1", WebEncoding::Windows1252 },
    { "iso-ir-100", WebEncoding::Windows1252 },
    { "iso8859-1", WebEncoding::Windows1252 },
    { "iso88591", WebEncoding::Windows1252 },
    { "iso_8859-1", WebEncoding::Windows1252 },
    { "iso_8859-1:1987", WebEncoding::Windows1252 },
    { "l1", WebEncoding::Windows1252 },
    { "latin1", WebEncoding::Windows1252 },
    { "us-ascii", WebEncoding::Windows1252 },
    { "windows-1252", WebEncoding::Windows1252 },
    { "x-cp1252", WebEncoding::Windows1252 },
    { "cp1253", WebEncoding::Windows1253 },
    { "windows-1253", WebEncoding::Windows1253 },
    { "x-cp1253", WebEncoding::Windows1253 },
    { "cp1254", WebEncoding::Windows1254 },
    { "csisolatin5", WebEncoding::Windows1254 },
    { "iso-8859-9", WebEncoding::Windows1254 },
    { "iso-ir-148", WebEncoding::Windows1254 },
    { "iso8859-9", WebEncoding::Windows1254 },
    { "iso88599", WebEncoding::Windows1254 },
    { "iso_8859-9", WebEncoding::Windows1254 },
    { "iso_8859-9:1989", WebEncoding::Windows1254 },
    { "l5", WebEncoding::Windows1254 },
    { "latin5", WebEncoding::Windows1254 },
    { "windows-1254", WebEncoding::Windows1254 },
    { "x-cp1254", WebEncoding::Windows1254 },
    { "cp1255", WebEncoding::Windows1255 },
    { "windows-1255", WebEncoding::Windows1255 },
    { "x-cp1255", WebEncoding::Windows1255 },
    { "cp1256", WebEncoding::Windows1256 },
    { "windows-1256", WebEncoding::Windows1256 },
    { "x-cp1256", WebEncoding::Windows1256 },
    { "cp1257", WebEncoding::Windows1257 },
    { "windows-1257", WebEncoding::Windows1257 },
    { "x-cp1257", WebEncoding::Windows1257 },
    { "cp1258", WebEncoding::Windows1258 },
    { "windows-1258", WebEncoding::Windows1258 },
    { "x-cp1258", WebEncoding::Windows1258 },
    { "x-mac-cyrillic", WebEncoding::XMacCyrillic },
    { "x-mac-ukrainian", WebEncoding::XMacCyrillic },
    { "chinese", WebEncoding::Gbk },
    { "csgb2312", WebEncoding::Gbk },
    { "csiso58gb231280", WebEncoding::Gbk },
    { "gb2312", WebEncoding::Gbk },
    { "gb_2312", WebEncoding::Gbk },
    { "gb_2312-80", WebEncoding::Gbk },
    { "gbk", WebEncoding::Gbk },
    { "iso-ir-58", WebEncoding::Gbk },
    { "x-gbk", WebEncoding::Gbk },
    { "gb18030", WebEncoding::Gb18030 },
    { "big5", WebEncoding::Big5 },
    { "big5-hkscs", WebEncoding::Big5 },
    { "cn-big5", WebEncoding::Big5 },
    { "csbig5", WebEncoding::Big5 },
    { "x-x-big5", WebEncoding::Big5 },
    { "cseucpkdfmtjapanese", WebEncoding::EucJp },
    { "euc-jp", WebEncoding::EucJp },
    { "x-euc-jp", WebEncoding::EucJp },
    { "csiso2022jp", WebEncoding::Iso2022Jp },
    { "iso-2022-jp", WebEncoding::Iso2022Jp },
    { "csshiftjis", WebEncoding::ShiftJis },
    { "ms932", WebEncoding::ShiftJis },
    { "ms_kanji", WebEncoding::ShiftJis },
    { "shift-jis", WebEncoding::ShiftJis },
    { "shift_jis", WebEncoding::ShiftJis },
    { "sjis", WebEncoding::ShiftJis },
    { "windows-31j", WebEncoding::ShiftJis },
    { "x-sjis", WebEncoding::ShiftJis },
    { "cseuckr", WebEncoding::EucKr },
    { "csksc56011987", WebEncoding::EucKr },
    { "euc-kr", WebEncoding::EucKr },
    { "iso-ir-149", WebEncoding::EucKr },
    { "korean", WebEncoding::EucKr },
    { "ks_c_5601-1987", WebEncoding::EucKr },
    { "ks_c_5601-1989", WebEncoding::EucKr },
    { "ksc5601", WebEncoding::EucKr },
    { "ksc_5601", WebEncoding::EucKr },
    { "windows-949", WebEncoding::EucKr },
    { "csiso2022kr", WebEncoding::Replacement },
    { "hz-gb-2312", WebEncoding::Replacement },
    { "iso-2022-cn", WebEncoding::Replacement },
    { "iso-2022-cn-ext", WebEncoding::Replacement },
    { "iso-2022-kr", WebEncoding::Replacement },
    { "replacement", WebEncoding::Replacement },
    { "unicodefffe", WebEncoding::Utf16Be },
    { "utf-16be", WebEncoding::Utf16Be },
    { "csunicode", WebEncoding::Utf16Le },
    { "iso-10646-ucs-2", WebEncoding::Utf16Le },
    { "ucs-2", WebEncoding::Utf16Le },
    { "unicode", WebEncoding::Utf16Le },
    { "unicodefeff", WebEncoding::Utf16Le },
    { "utf-16", WebEncoding::Utf16Le },
    { "utf-16le", WebEncoding::Utf16Le },
    { "x-user-defined", WebEncoding::XUserDefined },
};

// An entry is found by the number of its WebEncoding, so the table's order must follow the enum's.
// An entry put in the wrong place still compiles and gives wrong names and converters. An encoding
// whose converter is nullptr needs a case of its own in decodeWeb, since the default path hands
// this name to Qt.
struct WebEncodingInfo {
    // The standard's name.
    const char* name;
    // The name Qt's converters (ICU's) know its decoder by; none for those decoded here.
    const char* converter;
};

// By WebEncoding. The standard's GBK decoder is its gb18030 decoder, its Big5 holds the Hong Kong
// additions, its Shift_JIS is Windows' (with the NEC and IBM rows) and its EUC-KR Windows' 949: these,
// and EUC-JP, are decoded here (web_chinese_encodings, web_japanese_korean_encodings), by the
// standard's own indexes and its own reading of what is no code.
constexpr std::array<WebEncodingInfo, size_t(WebEncoding::XUserDefined) + 1> kWebEncodings { {
    { "UTF-8", nullptr },
    { "IBM866", "IBM866" },
    { "ISO-8859-2", "ISO-8859-2" },
    { "ISO-8859-3", "ISO-8859-3" },
    { "ISO-8859-4", "ISO-8859-4" },
    { "ISO-8859-5", "ISO-8859-5" },
    { "ISO-8859-6", "ISO-8859-6" },
    { "ISO-8859-7", "ISO-8859-7" },
    { "ISO-8859-8", "ISO-8859-8" },
    { "ISO-8859-8-I", "ISO-8859-8" },
    { "ISO-8859-10", "ISO-8859-10" },
    { "ISO-8859-13", "ISO-8859-13" },
    { "ISO-8859-14", "ISO-8859-14" },
    { "ISO-8859-15", "ISO-8859-15" },
    { "ISO-8859-16", nullptr },
    { "KOI8-R", "KOI8-R" },
    { "KOI8-U", "KOI8-U" },
    { "macintosh", "macintosh" },
    { "windows-874", "windows-874" },
    { "windows-1250", "windows-1250" },
    { "windows-1251", "windows-1251" },
    { "windows-1252", nullptr },
    { "windows-1253", "windows-1253" },
    { "windows-1254", "windows-1254" },
    { "windows-1255", "windows-1255" },
    { "windows-1256", "windows-1256" },
    { "windows-1257", "windows-1257" },
    { "windows-1258", "windows-1258" },
    { "x-mac-cyrillic", "x-mac-cyrillic" },
    { "GBK", nullptr },
    { "gb18030", nullptr },
    { "Big5", nullptr },
    { "EUC-JP", nullptr },
    { "ISO-2022-JP", "ISO-2022-JP" },
    { "Shift_JIS", nullptr },
    { "EUC-KR", nullptr },
    { "replacement", nullptr },
    { "UTF-16BE", nullptr },
    { "UTF-16LE", nullptr },
    { "x-user-defined", nullptr },
} };

// The characters of the bytes 0x80 to 0x9F in windows-1252 (0xA0 to 0xFF are Latin-1's). The five
// bytes Windows leaves unassigned are the C1 controls, as browsers read them.
constexpr char16_t kWindows1252High[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
    0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

// The bytes of ISO-8859-16 that differ from Latin-1 (Qt's converters have no ISO-8859-16 here).
struct WebByteChar {
    // At least 0x80, as webIso8859_16 subtracts 0x80 from it to get an index into the high half.
    unsigned char byte;
    char16_t character;
};
// A byte from 0x80 up that is not listed keeps its own value as its character: 0xE9 stays U+00E9,
// while 0xA4 becomes U+20AC.
constexpr WebByteChar kIso8859_16Changes[] = { { 0xA1, 0x0104 }, { 0xA2, 0x0105 }, { 0xA3, 0x0141 }, { 0xA4, 0x20AC },
    { 0xA5, 0x201E }, { 0xA6, 0x0160 }, { 0xA8, 0x0161 }, { 0xAA, 0x0218 }, { 0xAC, 0x0179 }, { 0xAE, 0x017A },
    { 0xAF, 0x017B }, { 0xB2, 0x010C }, { 0xB3, 0x0142 }, { 0xB4, 0x017D }, { 0xB5, 0x201D }, { 0xB8, 0x017E },
    { 0xB9, 0x010D }, { 0xBA, 0x0219 }, { 0xBC, 0x0152 }, { 0xBD, 0x0153 }, { 0xBE, 0x0178 }, { 0xBF, 0x017C },
    { 0xC3, 0x0102 }, { 0xC5, 0x0106 }, { 0xD0, 0x0110 }, { 0xD1, 0x0143 }, { 0xD5, 0x0150 }, { 0xD7, 0x015A },
    { 0xD8, 0x0170 }, { 0xDD, 0x0118 }, { 0xDE, 0x021A }, { 0xE3, 0x0103 }, { 0xE5, 0x0107 }, { 0xF0, 0x0111 },
    { 0xF1, 0x0144 }, { 0xF5, 0x0151 }, { 0xF7, 0x015B }, { 0xF8, 0x0171 }, { 0xFD, 0x0119 }, { 0xFE, 0x021B } };

// A single-byte encoding's characters for the bytes 0x80 to 0xFF.
using WebHighHalf = std::array<char16_t, 128>;

// The index is the byte less 0x80, so the first 32 places come from kWindows1252High and the rest
// are their own byte value. Byte 0x80 is index 0 and gives U+20AC; byte 0xE9 is index 105 and
// gives 0x80 + 105, U+00E9.
const WebHighHalf& webWindows1252()
{
    static const WebHighHalf table = [] {
        WebHighHalf high {};
        for (int i = 0; i < 128; ++i) {
            high[size_t(i)] = i < 32 ? kWindows1252High[i] : char16_t(0x80 + i);
        }
        return high;
    }();
    return table;
}

// Starts from a table where each byte is its own character and writes the changes over it, so the
// order of the two loops matters. Byte 0xA1 first gets U+00A1 at index 33, then U+0104.
const WebHighHalf& webIso8859_16()
{
    static const WebHighHalf table = [] {
        WebHighHalf high {};
        for (int i = 0; i < 128; ++i) {
            high[size_t(i)] = char16_t(0x80 + i);
        }
        for (const WebByteChar& change : kIso8859_16Changes) {
            high[size_t(change.byte - 0x80)] = change.character;
        }
        return high;
    }();
    return table;
}

// One byte makes exactly one UTF-16 unit, so the text has its final size from the start. Its
// memory is not initialised, and the loop has to write each unit. A byte below 0x80 is taken as
// ASCII without the table. Nothing is reported as replaced, because a table gives a character for
// each of the 128 high bytes.
QString webDecodeSingleByte(QByteArrayView bytes, const WebHighHalf& high)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = value < 0x80 ? char16_t(value) : high[value - 0x80];
    }
    return text;
}

// UTF-16 as a browser decodes it: a surrogate without its other half and a byte left over at the end
// are each one U+FFFD.
QString webDecodeUtf16(QByteArrayView bytes, bool bigEndian, bool* replaced)
{
    // Counts whole pairs of bytes only; an odd last byte is left for the check after the loop.
    const qsizetype units = bytes.size() / 2;
    QString text;
    // One more than the units, for the U+FFFD an odd last byte adds.
    text.reserve(units + 1);
    // Takes an index in units, not bytes, which must be below `units`. The bytes 3D D8 give 0xD83D
    // in little-endian order and 0x3DD8 in big-endian order.
    const auto unitAt = [&bytes, bigEndian](qsizetype i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        return char16_t(bigEndian ? (first << 8 | second) : (second << 8 | first));
    };
    bool bad = false;
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t unit = unitAt(i);
        // The bound is tested before the next unit is read, so a high surrogate in the last unit
        // falls to the branch below. D83D DE00 is kept as a pair and both units are passed. D83D
        // 0041 gives U+FFFD, and 0041 is then read as a unit of its own.
        if (QChar::isHighSurrogate(unit) && i + 1 < units && QChar::isLowSurrogate(unitAt(i + 1))) {
            text.append(QChar(unit)).append(QChar(unitAt(i + 1)));
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            text.append(QChar::ReplacementCharacter);
            bad = true;
        } else {
            text.append(QChar(unit));
        }
    }
    if (bytes.size() % 2 != 0) {
        text.append(QChar::ReplacementCharacter);
        bad = true;
    }
    if (replaced) {
        *replaced = bad;
    }
    return text;
}

// Changes ASCII letters only, whatever the locale. A byte past ASCII comes back as it was, so it
// cannot turn into a letter of some label.
char webLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The Encoding Standard trims labels by these five characters; a vertical tab is not among them,
// which is why the C library's isspace would not do here.
bool webAsciiWhitespace(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

} // namespace

// Trims, checks the length, lowers the case and looks the result up. For " UTF-8\n" the bounds
// become 1 and 6, the key "utf-8" and the answer Utf8. An empty label, or one of white space
// alone, gives an empty key, which is in no entry and so names nothing.
std::optional<WebEncoding> webEncodingForLabel(QByteArrayView label)
{
    static const QHash<QByteArray, WebEncoding> byLabel = [] {
        QHash<QByteArray, WebEncoding> labels;
        labels.reserve(qsizetype(std::size(kWebLabels)));
        for (const WebLabel& entry : kWebLabels) {
            labels.insert(QByteArray(entry.label), entry.encoding);
        }
        return labels;
    }();
    qsizetype from = 0;
    qsizetype to = label.size();
    // Both loops test the bounds before reading a byte, so a label of nothing but white space ends
    // with from equal to to.
    while (from < to && webAsciiWhitespace(label[from])) {
        ++from;
    }
    while (to > from && webAsciiWhitespace(label[to - 1])) {
        --to;
    }
    // No label is longer than this; a longer text names nothing.
    constexpr qsizetype kLongestLabel = 19;
    // Measured after trimming, so white space does not count, and before the key is made, so a
    // long text costs no copy. The limit is the length of "cseucpkdfmtjapanese"; a longer label
    // added to kWebLabels needs a higher limit, or it would be turned away here.
    if (to - from > kLongestLabel) {
        return std::nullopt;
    }
    QByteArray key(to - from, Qt::Uninitialized);
    for (qsizetype i = from; i < to; ++i) {
        key[i - from] = webLower(label[i]);
    }
    const auto found = byLabel.constFind(key);
    if (found == byLabel.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

// The name is a string constant, valid as long as the program runs and not to be freed. The
// encoding is used as an index without a check, so it must be one of the enum's values.
const char* webEncodingName(WebEncoding encoding)
{
    return kWebEncodings[size_t(encoding)].name;
}

// The switch takes the encodings that need no Qt converter, and the others fall through to one
// found by its name in kWebEncodings. An empty optional means that no decoder could be had, not
// that the bytes were bad: bad bytes still give a text.
std::optional<QString> decodeWeb(WebEncoding encoding, QByteArrayView bytes, bool* replaced)
{
    // Set first because some paths below never touch it: the single-byte tables, an empty page in
    // the replacement encoding, and the return when Qt has no converter.
    if (replaced) {
        *replaced = false;
    }
    switch (encoding) {
    case WebEncoding::Utf8:
        return decodeUtf8Replacing(bytes, replaced);
    case WebEncoding::Utf16Be:
    case WebEncoding::Utf16Le:
        return webDecodeUtf16(bytes, encoding == WebEncoding::Utf16Be, replaced);
    case WebEncoding::Windows1252:
        return webDecodeSingleByte(bytes, webWindows1252());
    case WebEncoding::Iso8859_16:
        return webDecodeSingleByte(bytes, webIso8859_16());
    case WebEncoding::XUserDefined: {
        // Moves the high bytes into private-use characters from which the byte can be had back:
        // 0x80 becomes U+F780 and 0xFF becomes U+F7FF.
        static const WebHighHalf userDefined = [] {
            WebHighHalf high {};
            for (int i = 0; i < 128; ++i) {
                high[size_t(i)] = char16_t(0xF780 + i);
            }
            return high;
        }();
        return webDecodeSingleByte(bytes, userDefined);
    }
    // One decoder serves both labels; the two encodings differ here only in the name
    // webEncodingName gives.
    case WebEncoding::Gbk:
    case WebEncoding::Gb18030:
        return decodeGb18030(bytes, replaced);
    case WebEncoding::Big5:
        return decodeBig5(bytes, replaced);
    case WebEncoding::ShiftJis:
        return decodeShiftJis(bytes, replaced);
    case WebEncoding::EucJp:
        return decodeEucJp(bytes, replaced);
    case WebEncoding::EucKr:
        return decodeEucKr(bytes, replaced);
    case WebEncoding::Replacement:
        // No bytes make no text and no replacement. Otherwise the whole input, however long, is
        // one U+FFFD.
        if (bytes.isEmpty()) {
            return QString();
        }
        if (replaced) {
            *replaced = true;
        }
        return QString(QChar::ReplacementCharacter);
    default:
        break;
    }
    // All the bytes come in a single call, so the decoder is made stateless: a sequence cut off at
    // the end counts as an error instead of being held back for bytes that will not come.
    QStringDecoder decoder(kWebEncodings[size_t(encoding)].converter, QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) {
        return std::nullopt;
    }
    // Qt's decode returns an object that does the work when it is converted to a string. Naming
    // the type QString makes that happen here, before hasError is asked below; with auto the error
    // state would be read too early.
    QString text = decoder.decode(bytes);
    if (replaced) {
        *replaced = decoder.hasError();
    }
    return text;
}

// Tries the strict decoder first and returns its text when it gives one. Only when it refuses is
// the text built byte by byte, and the refusal alone sets `replaced` to true.
QString decodeUtf8Replacing(QByteArrayView bytes, bool* replaced)
{
    if (std::optional<QString> valid = decodeUtf8Strict(bytes)) {
        if (replaced) {
            *replaced = false;
        }
        // Moves the text out of the optional, so it is not copied.
        return *std::move(valid);
    }
    if (replaced) {
        *replaced = true;
    }
    // The standard's UTF-8 decoder: a byte that cannot continue the sequence ends it as one U+FFFD
    // and is read again as the start of the next.
    QString text;
    // Enough for any input: a sequence of one to three bytes makes one unit, one of four bytes
    // makes two, and each U+FFFD stands for at least one byte.
    text.reserve(bytes.size());
    char32_t point = 0;
    // Zero between sequences; inside one, how many bytes must follow the lead. `seen` counts those
    // already read, and `lower` and `upper` bound the next one. All of them must be back at their
    // starting values when a sequence ends, well or badly.
    int needed = 0;
    int seen = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            if (byte < 0x80) {
                text.append(QChar(char16_t(byte)));
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                needed = 1;
                point = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                // After 0xE0 a byte below 0xA0 would write a character below U+0800 in three
                // bytes, and after 0xED one above 0x9F would make a surrogate.
                lower = byte == 0xE0 ? 0xA0 : 0x80;
                upper = byte == 0xED ? 0x9F : 0xBF;
                needed = 2;
                point = byte & 0x0F;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                // After 0xF0 a byte below 0x90 would write a character below U+10000 in four
                // bytes, and after 0xF4 one above 0x8F would pass U+10FFFF.
                lower = byte == 0xF0 ? 0x90 : 0x80;
                upper = byte == 0xF4 ? 0x8F : 0xBF;
                needed = 3;
                point = byte & 0x07;
            } else {
                // A continuation byte with no lead, or a byte that can start nothing, is one
                // U+FFFD by itself and leaves the state as it was.
                text.append(QChar::ReplacementCharacter);
            }
            continue;
        }
        if (byte < lower || byte > upper) {
            point = 0;
            needed = 0;
            seen = 0;
            lower = 0x80;
            upper = 0xBF;
            text.append(QChar::ReplacementCharacter);
            // Undoes the loop's step, so the same byte comes round again. As `needed` is now zero
            // it is read as a start and cannot come back here a second time. E2 82 41 thus gives
            // one U+FFFD and then "A", while ED A0 80 gives three U+FFFD.
            --i;
            continue;
        }
        // The narrower range holds only for the first byte after the lead; later ones may be
        // anything from 0x80 to 0xBF.
        lower = 0x80;
        upper = 0xBF;
        // Each following byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to
        // 0x20AC.
        point = (point << 6) | (byte & 0x3F);
        if (++seen == needed) {
            const char32_t whole = point;
            point = 0;
            needed = 0;
            seen = 0;
            // A character past U+FFFF takes two UTF-16 units: F0 9F 98 80 is 0x1F600, written as
            // D83D DE00.
            if (whole >= 0x10000) {
                text.append(QChar(QChar::highSurrogate(whole))).append(QChar(QChar::lowSurrogate(whole)));
            } else {
                text.append(QChar(char16_t(whole)));
            }
        }
    }
    // The bytes ended inside a sequence, which is one U+FFFD however many of its bytes were there.
    if (needed != 0) {
        text.append(QChar::ReplacementCharacter);
    }
    return text;
}

// Steps over ASCII in blocks and checks the other sequences one at a time, stopping at the first
// bad one. Empty input is UTF-8.
bool isUtf8(QByteArrayView bytes)
{
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = at + bytes.size();
    constexpr quint64 kHighBits = 0x8080808080808080ull;
    while (at < end) {
        // Markup and most prose are ASCII: 32 or 8 bytes with no high bit set are passed at once.
        if (end - at >= 32) {
            quint64 words[4];
            // Copied rather than read through a quint64 pointer, because `at` may stand at an
            // address not aligned for one. The byte order does not matter, since the mask is the
            // same for each byte.
            std::memcpy(words, at, 32);
            if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) == 0) {
                at += 32;
                continue;
            }
        }
        // Reached near the end, or when one of the next 32 bytes is past ASCII. A word that holds
        // such a byte is not passed, and the code below then goes on by single characters until a
        // block is plain again.
        if (end - at >= 8) {
            quint64 word;
            std::memcpy(&word, at, 8);
            if ((word & kHighBits) == 0) {
                at += 8;
                continue;
            }
        }
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // The lead byte decides how many bytes follow and the range the first of them may take (no
        // longer form than needed, no surrogate, nothing past U+10FFFF), as the standard's decoder
        // reads them.
        int needed = 0;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            lower = lead == 0xE0 ? 0xA0 : 0x80;
            upper = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            lower = lead == 0xF0 ? 0x90 : 0x80;
            upper = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // The count left includes the lead byte, so a whole sequence needs more than `needed`. E2
        // 82 at the end leaves 2 where 3 are required and fails. This has to come before the reads
        // of at[1] and beyond, which it keeps inside the bytes.
        if (end - at <= needed) {
            return false;
        }
        // Only this byte has the narrowed range, so E0 80 80 fails here though both following
        // bytes lie between 0x80 and 0xBF.
        if (at[1] < lower || at[1] > upper) {
            return false;
        }
        for (int i = 2; i <= needed; ++i) {
            if (at[i] < 0x80 || at[i] > 0xBF) {
                return false;
            }
        }
        at += needed + 1;
    }
    return true;
}

} // namespace kestrine::text
