#include "core/text/ecma_regex.h"
#include "core/text/encoding.h"
#include "core/text/text_util.h"
#include "core/text/web_charset.h"
#include "core/text/web_encodings.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <span>
#include <utility>

using namespace kestrine;

TEST(TextEncoding, StrictUtf8)
{
    EXPECT_EQ(text::decodeUtf8Strict("caf\xC3\xA9 \xE4\xB8\xAD"), QStringLiteral("café 中"));
    EXPECT_EQ(text::decodeUtf8Strict(""), QString());
    // A byte order mark is kept as a character.
    EXPECT_EQ(text::decodeUtf8Strict("\xEF\xBB\xBF"
                                     "a"),
        QStringLiteral("\uFEFFa"));
    for (const char* bad :
        { "\xC3\x28", "\xC0\x80", "\xED\xA0\x80", "\xE4\xB8", "a\xF4\x90\x80\x80", "\xFF", "x\x80y" }) {
        EXPECT_FALSE(text::decodeUtf8Strict(bad).has_value()) << bad;
    }
}

// What a browser's UTF-8 decoder writes for bytes that are no UTF-8: one U+FFFD for each longest
// part of a sequence that could still have been one, the byte that breaks it read again.
TEST(TextEncoding, Utf8ReplacingAsABrowserDecodes)
{
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        { "caf\xC3\xA9", "caf\u00E9" },
        { "caf\xE9", "caf\uFFFD" },
        { "\xF0\x9F\x98"
          "b",
            "\uFFFDb" },
        { "\xF0\x9F\x98\x80", "\U0001F600" },
        { "\xC0\xAF", "\uFFFD\uFFFD" },
        { "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD" },
        { "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD" },
        { "\xE2\x82", "\uFFFD" },
        { "a\x80\x80z", "a\uFFFD\uFFFDz" },
        { "\xE2\x82\xE2\x82\xAC", "\uFFFD\u20AC" },
        { "\xEF\xBB\xBF"
          "a\xFF",
            "\uFEFFa\uFFFD" },
    };
    for (const auto& c : cases) {
        bool replaced = false;
        EXPECT_EQ(text::decodeUtf8Replacing(c.bytes, &replaced).toStdString(), c.text) << c.bytes;
        EXPECT_EQ(replaced, QString::fromUtf8(c.text).contains(QChar::ReplacementCharacter)) << c.bytes;
        EXPECT_EQ(text::isUtf8(c.bytes), !replaced) << c.bytes;
    }
}

// UTF-8 is checked where it lies, a run of ASCII at a time: a sequence across the runs' edges, or
// cut off at the end after one, is read as the decoder reads it.
TEST(TextEncoding, Utf8IsCheckedWhereItLies)
{
    const QByteArray ascii32(32, 'a');
    const struct {
        QByteArray bytes;
        bool utf8;
    } cases[] = {
        { QByteArray(), true },
        { ascii32 + ascii32 + "z", true },
        { QByteArray(31, 'a') + "\xC3\xA9" + ascii32, true },
        { QByteArray(7, 'a') + "\xF0\x9F\x98\x80" + QByteArray(5, 'b'), true },
        { ascii32 + QByteArray(8, 'a') + "\xE9", false },
        { ascii32 + "a\xE2\x82", false },
        { ascii32 + "\xED\xA0\x80" + ascii32, false },
        { QByteArray(33, 'a') + "\xF4\x90\x80\x80", false },
        { QByteArray(8, 'a') + "\x80" + ascii32, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::isUtf8(c.bytes), c.utf8) << c.bytes.toHex().constData();
        bool replaced = false;
        text::decodeUtf8Replacing(c.bytes, &replaced);
        EXPECT_EQ(replaced, !c.utf8) << c.bytes.toHex().constData();
    }
}

// Every encoding a label can name is decoded here, and is named by its own name.
TEST(TextEncoding, EveryWebEncodingHasADecoder)
{
    for (int i = 0; i <= int(text::WebEncoding::XUserDefined); ++i) {
        const auto encoding = text::WebEncoding(i);
        const char* name = text::webEncodingName(encoding);
        EXPECT_EQ(text::webEncodingForLabel(name), encoding) << name;
        bool replaced = true;
        const std::optional<QString> text = text::decodeWeb(encoding, "<p>", &replaced);
        ASSERT_TRUE(text.has_value()) << name;
        if (encoding == text::WebEncoding::Replacement) {
            EXPECT_EQ(*text, QString(QChar::ReplacementCharacter)) << name;
            EXPECT_TRUE(replaced) << name;
        } else if (encoding != text::WebEncoding::Utf16Be && encoding != text::WebEncoding::Utf16Le) {
            EXPECT_EQ(*text, QStringLiteral("<p>")) << name;
            EXPECT_FALSE(replaced) << name;
        }
    }
    // Labels are read without the white space around them and in any case; a label is a whole name.
    EXPECT_EQ(text::webEncodingForLabel("\t LATIN1\n"), text::WebEncoding::Windows1252);
    EXPECT_EQ(text::webEncodingForLabel("GB_2312-80"), text::WebEncoding::Gbk);
    for (const char* nothing : { "", "latin 1", "utf-32", "iso-8859-1x", "x", "cseucpkdfmtjapanesex" }) {
        EXPECT_FALSE(text::webEncodingForLabel(nothing).has_value()) << nothing;
    }
    // UTF-16: a surrogate without its other half and a byte left over are each one U+FFFD.
    bool replaced = false;
    EXPECT_EQ(text::decodeWeb(text::WebEncoding::Utf16Le, QByteArray("a\0\x3D\xD8\x00\xDE\x00\xD8z", 9), &replaced)
                  ->toStdString(),
        "a\U0001F600\uFFFD\uFFFD");
    EXPECT_TRUE(replaced);
    EXPECT_EQ(text::decodeWeb(text::WebEncoding::Utf16Be, QByteArray("\0a\0b", 4), &replaced), QStringLiteral("ab"));
    EXPECT_FALSE(replaced);
    // A byte that is no text in a double-byte encoding is one U+FFFD; the rest stays.
    EXPECT_EQ(text::decodeWeb(text::WebEncoding::Gbk,
                  "a\xFF"
                  "b",
                  &replaced),
        QString::fromUtf8("a\uFFFDb"));
    EXPECT_TRUE(replaced);
}

namespace {

// Two bytes of a double-byte encoding.
QByteArray encodingPair(int code)
{
    return QByteArray(1, char(code >> 8)) + char(code & 0xFF);
}

// The code points of a text, in hex, parted by spaces.
std::string encodingPoints(const QString& text)
{
    std::string out;
    for (const char32_t point : text.toUcs4()) {
        out += (out.empty() ? "" : " ") + QString::number(point, 16).toUpper().rightJustified(4, u'0').toStdString();
    }
    return out;
}

// Every pair of bytes from 0x81 0x40 to 0xFE 0xFE, each decoded alone, a line of code points each:
// what the standard's decoder makes of each code, and of each pair that is none.
QByteArray encodingEveryPair(text::WebEncoding encoding)
{
    QByteArray lines;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            lines += (lines.isEmpty() ? "" : "\n")
                + QByteArray::fromStdString(
                    encodingPoints(*text::decodeWeb(encoding, encodingPair(lead << 8 | trail))));
        }
    }
    return lines;
}

} // namespace

// Big5 and GBK are decoded by the Encoding Standard's own indexes, not by the system's tables they
// are built from: every code where those part is read as the standard reads it (Big5's Hong Kong
// table leaves 125 of the standard's codes unmapped and gives 36 private-use characters; GB18030-2005
// gives 19 private-use characters where the standard has the characters GB18030-2022 gave them).
TEST(TextEncoding, Big5AndGbkAreReadByTheStandardsIndexes)
{
    struct Row {
        int code;
        const char32_t* text;
    };
    const Row big5[] = { { 0x87A4, U"\x9F97" }, { 0x87AC, U"\x9F96" }, { 0x8840, U"\x31C0" }, { 0x8841, U"\x31C1" },
        { 0x8842, U"\x31C2" }, { 0x8843, U"\x31C3" }, { 0x8844, U"\x31C4" }, { 0x8846, U"\x31C5" },
        { 0x8849, U"\x31C6" }, { 0x884A, U"\x31C7" }, { 0x884D, U"\x31C8" }, { 0x884F, U"\x31C9" },
        { 0x8850, U"\x31CA" }, { 0x8851, U"\x31CB" }, { 0x8852, U"\x31CC" }, { 0x8854, U"\x31CD" },
        { 0x8855, U"\x31CE" }, { 0x8862, U"\x00CA\x0304" }, { 0x8864, U"\x00CA\x030C" }, { 0x88A3, U"\x00EA\x0304" },
        { 0x88A5, U"\x00EA\x030C" }, { 0x88A9, U"\x23DA" }, { 0x88AA, U"\x23DB" }, { 0x8C43, U"\x9FA6" },
        { 0x8C6D, U"\x9FA7" }, { 0x8C74, U"\x9FA8" }, { 0x8CB7, U"\x9FA9" }, { 0x8CB9, U"\x9FAA" },
        { 0x8CBB, U"\x9FAB" }, { 0x8CC0, U"\x9FAC" }, { 0x8CD7, U"\x9FAD" }, { 0x8CD8, U"\x9FAE" },
        { 0x8CDA, U"\x9FAF" }, { 0x8CED, U"\x9FB2" }, { 0x8D48, U"\x9FB3" }, { 0x8E69, U"\x7BB8" },
        { 0x8E6F, U"\x7C06" }, { 0x8E7E, U"\x7CCE" }, { 0x8EAB, U"\x7DD2" }, { 0x8EB4, U"\x7E1D" },
        { 0x8ECD, U"\x8005" }, { 0x8ED0, U"\x8028" }, { 0x8F57, U"\x83C1" }, { 0x8F69, U"\x84A8" },
        { 0x8F6E, U"\x840F" }, { 0x8FCB, U"\x89A6" }, { 0x8FCC, U"\x89A9" }, { 0x8FFE, U"\x8D77" },
        { 0x906D, U"\x90FD" }, { 0x907A, U"\x92B9" }, { 0x90DC, U"\x975C" }, { 0x90F1, U"\x97FF" },
        { 0x91BF, U"\x9F16" }, { 0x9244, U"\x8503" }, { 0x92AF, U"\x5159" }, { 0x92B0, U"\x515B" },
        { 0x92B1, U"\x515D" }, { 0x92B2, U"\x515E" }, { 0x92C8, U"\x936E" }, { 0x92D1, U"\x7479" },
        { 0x9447, U"\x6D67" }, { 0x94CA, U"\x799B" }, { 0x95D9, U"\x9097" }, { 0x9644, U"\x975D" },
        { 0x96ED, U"\x701E" }, { 0x96FC, U"\x5B28" }, { 0x9B76, U"\x7201" }, { 0x9B78, U"\x77D7" },
        { 0x9B7B, U"\x7E87" }, { 0x9BC6, U"\x99D6" }, { 0x9BDE, U"\x91D4" }, { 0x9BEC, U"\x60DE" },
        { 0x9BF6, U"\x6FB6" }, { 0x9C42, U"\x8F36" }, { 0x9C53, U"\x4FBB" }, { 0x9C62, U"\x71DF" },
        { 0x9C68, U"\x9104" }, { 0x9C6B, U"\x9DF0" }, { 0x9C77, U"\x83CF" }, { 0x9CBC, U"\x5C10" },
        { 0x9CBD, U"\x79E3" }, { 0x9CD0, U"\x5A67" }, { 0x9D57, U"\x8F0B" }, { 0x9D5A, U"\x7B51" },
        { 0x9DC4, U"\x62D0" }, { 0x9EA9, U"\x6062" }, { 0x9EEF, U"\x75F9" }, { 0x9EFD, U"\x6C4A" },
        { 0x9F60, U"\x9B2E" }, { 0x9F66, U"\x9F17" }, { 0x9FCB, U"\x50ED" }, { 0x9FD8, U"\x5F0C" },
        { 0xA063, U"\x880F" }, { 0xA077, U"\x62CE" }, { 0xA0D5, U"\x7468" }, { 0xA0DF, U"\x7162" },
        { 0xA0E4, U"\x7250" }, { 0xA3C0, U"\x2400" }, { 0xA3C1, U"\x2401" }, { 0xA3C2, U"\x2402" },
        { 0xA3C3, U"\x2403" }, { 0xA3C4, U"\x2404" }, { 0xA3C5, U"\x2405" }, { 0xA3C6, U"\x2406" },
        { 0xA3C7, U"\x2407" }, { 0xA3C8, U"\x2408" }, { 0xA3C9, U"\x2409" }, { 0xA3CA, U"\x240A" },
        { 0xA3CB, U"\x240B" }, { 0xA3CC, U"\x240C" }, { 0xA3CD, U"\x240D" }, { 0xA3CE, U"\x240E" },
        { 0xA3CF, U"\x240F" }, { 0xA3D0, U"\x2410" }, { 0xA3D1, U"\x2411" }, { 0xA3D2, U"\x2412" },
        { 0xA3D3, U"\x2413" }, { 0xA3D4, U"\x2414" }, { 0xA3D5, U"\x2415" }, { 0xA3D6, U"\x2416" },
        { 0xA3D7, U"\x2417" }, { 0xA3D8, U"\x2418" }, { 0xA3D9, U"\x2419" }, { 0xA3DA, U"\x241A" },
        { 0xA3DB, U"\x241B" }, { 0xA3DC, U"\x241C" }, { 0xA3DD, U"\x241D" }, { 0xA3DE, U"\x241E" },
        { 0xA3DF, U"\x241F" }, { 0xA3E0, U"\x2421" }, { 0xC6CF, U"\x5EF4" }, { 0xC6D3, U"\x65E0" },
        { 0xC6D5, U"\x7676" }, { 0xC6D7, U"\x96B6" }, { 0xC6DE, U"\x3003" }, { 0xC6DF, U"\x4EDD" },
        { 0xC879, U"\x31CF" }, { 0xC8A1, U"\x9FB0" }, { 0xC8A3, U"\x9FB1" }, { 0xFA5F, U"\x5029" },
        { 0xFA66, U"\x507D" }, { 0xFABD, U"\x5305" }, { 0xFAC5, U"\x5344" }, { 0xFAD5, U"\x537F" },
        { 0xFB48, U"\x5605" }, { 0xFBB8, U"\x5A77" }, { 0xFBF3, U"\x5E75" }, { 0xFBF9, U"\x5ED0" },
        { 0xFC4F, U"\x5F58" }, { 0xFC6C, U"\x60A4" }, { 0xFCB9, U"\x6490" }, { 0xFCE2, U"\x6674" },
        { 0xFCF1, U"\x675E" }, { 0xFDB7, U"\x6C9C" }, { 0xFDB8, U"\x6E1D" }, { 0xFDBB, U"\x6E2F" },
        { 0xFDF1, U"\x716E" }, { 0xFE52, U"\x732A" }, { 0xFE6F, U"\x745C" }, { 0xFEAA, U"\x74E9" },
        { 0xFEDD, U"\x7809" } };
    const Row gbk[] = { { 0xA3A0, U"\x3000" }, { 0xA6D9, U"\xFE10" }, { 0xA6DA, U"\xFE12" }, { 0xA6DB, U"\xFE11" },
        { 0xA6DC, U"\xFE13" }, { 0xA6DD, U"\xFE14" }, { 0xA6DE, U"\xFE15" }, { 0xA6DF, U"\xFE16" },
        { 0xA6EC, U"\xFE17" }, { 0xA6ED, U"\xFE18" }, { 0xA6F3, U"\xFE19" }, { 0xFE59, U"\x9FB4" },
        { 0xFE61, U"\x9FB5" }, { 0xFE66, U"\x9FB6" }, { 0xFE67, U"\x9FB7" }, { 0xFE6D, U"\x9FB8" },
        { 0xFE7E, U"\x9FB9" }, { 0xFE90, U"\x9FBA" }, { 0xFEA0, U"\x9FBB" } };
    using Rows = std::span<const Row>;
    for (const auto& [rows, encoding] : { std::pair { Rows(big5), text::WebEncoding::Big5 },
             std::pair { Rows(gbk), text::WebEncoding::Gbk }, std::pair { Rows(gbk), text::WebEncoding::Gb18030 } }) {
        for (const auto& row : rows) {
            bool replaced = true;
            EXPECT_EQ(encodingPoints(*text::decodeWeb(encoding, encodingPair(row.code), &replaced)),
                encodingPoints(QString::fromUcs4(row.text)))
                << text::webEncodingName(encoding) << " " << std::hex << row.code;
            EXPECT_FALSE(replaced) << std::hex << row.code;
        }
    }
    // Big5's user-defined rows (0x81 to 0x86) are no characters to the standard, where the Hong Kong
    // table gives them private-use ones.
    bool replaced = false;
    EXPECT_EQ(text::decodeWeb(text::WebEncoding::Big5, "\x81\x40\x84\xFE\x86\xA1", &replaced),
        QString::fromUtf8("\uFFFD@\uFFFD\uFFFD"));
    EXPECT_TRUE(replaced);
    // The whole of each table, and every pair that is no code, as the standard decodes them: digests
    // of encodingEveryPair taken from the standard's indexes and decoders.
    EXPECT_EQ(QCryptographicHash::hash(encodingEveryPair(text::WebEncoding::Big5), QCryptographicHash::Sha256).toHex(),
        "6461e839b78f9fbe6fa9ed0ba10ce806e0718350e5e1fb7f8131240ef6681c6d");
    EXPECT_EQ(QCryptographicHash::hash(encodingEveryPair(text::WebEncoding::Gbk), QCryptographicHash::Sha256).toHex(),
        "7f2729098d946d4cdfe8f0dce59a317724d4acde34f51fa26086f48d3ba2c8bf");
    // gb18030's four-byte codes of the basic plane, pointer by pointer.
    QByteArray four;
    for (int pointer = 0; pointer < 39420; ++pointer) {
        const char bytes[] = { char(0x81 + pointer / 12600), char(0x30 + pointer % 12600 / 1260),
            char(0x81 + pointer % 1260 / 10), char(0x30 + pointer % 10) };
        four += (four.isEmpty() ? "" : "\n")
            + QByteArray::fromStdString(
                encodingPoints(*text::decodeWeb(text::WebEncoding::Gb18030, QByteArrayView(bytes, 4))));
    }
    EXPECT_EQ(QCryptographicHash::hash(four, QCryptographicHash::Sha256).toHex(),
        "8d62949176d360142f5565b1a07ff8f90c52f492622b0e7989efa2d2ec8606d6");
}

// What the standard's decoders make of bytes that are no code: a lead byte takes the byte after it
// with it unless that byte is ASCII, which is read again; a four-byte code cut short is one U+FFFD
// and is read again from its second byte.
TEST(TextEncoding, Big5AndGbkReadWhatIsNoCodeAsTheStandardDoes)
{
    const struct {
        text::WebEncoding encoding;
        const char* bytes;
        const char* text;
    } cases[] = {
        { text::WebEncoding::Gbk, "\x80", "\u20AC" },
        { text::WebEncoding::Gbk,
            "a\xFF"
            "b",
            "a\uFFFDb" },
        { text::WebEncoding::Gbk, "\xA1\xA1\xA8\xBC", "\u3000\u1E3F" },
        { text::WebEncoding::Gbk, "\x81", "\uFFFD" },
        { text::WebEncoding::Gbk, "\x81\x30", "\uFFFD" },
        { text::WebEncoding::Gbk, "\x81\x30\x81", "\uFFFD" },
        { text::WebEncoding::Gbk, "\x81\x30\x81\x30", "\u0080" },
        { text::WebEncoding::Gbk, "\x81\x35\xF4\x37", "\uE7C7" },
        { text::WebEncoding::Gbk, "\x84\x31\xA4\x39", "\uFFFF" },
        { text::WebEncoding::Gbk, "\x84\x31\xA5\x30", "\uFFFD" },
        { text::WebEncoding::Gb18030, "\x90\x30\x81\x30\xE3\x32\x9A\x35", "\U00010000\U0010FFFF" },
        { text::WebEncoding::Gb18030, "\xE3\x32\x9A\x36", "\uFFFD" },
        { text::WebEncoding::Gb18030, "\x81\x30 x",
            "\uFFFD"
            "0 x" },
        { text::WebEncoding::Gb18030, "\x81\x30\x81 ",
            "\uFFFD"
            "0\uFFFD " },
        { text::WebEncoding::Gb18030,
            "\x81\x7F\x81\xFF"
            "a",
            "\uFFFD\x7F\uFFFD"
            "a" },
        { text::WebEncoding::Big5, "\x88\x62\x88\x64\x88\xA3\x88\xA5",
            "\u00CA\u0304\u00CA\u030C\u00EA\u0304\u00EA\u030C" },
        { text::WebEncoding::Big5, "\x87\x40\xA4\x40\xC6\xDE", "\u43F0\u4E00\u3003" },
        { text::WebEncoding::Big5, "\x80\xFF\xA1", "\uFFFD\uFFFD\uFFFD" },
        { text::WebEncoding::Big5,
            "\xA1\x7F\xA1\xA0"
            "a",
            "\uFFFD\x7F\uFFFD"
            "a" },
    };
    for (const auto& c : cases) {
        bool replaced = false;
        const QString read = *text::decodeWeb(c.encoding, c.bytes, &replaced);
        EXPECT_EQ(encodingPoints(read), encodingPoints(QString::fromUtf8(c.text)))
            << QByteArray(c.bytes).toHex().constData();
        EXPECT_EQ(replaced, read.contains(QChar::ReplacementCharacter)) << QByteArray(c.bytes).toHex().constData();
    }
}

// Shift_JIS, EUC-JP and EUC-KR by the standard's indexes and decoders, not by the system's tables they
// are built from (the system's JIS X 0212 adds IBM's row 83, its EUC-KR private-use characters for
// the user-defined rows) nor by the converters' reading of what is no code, which took the ASCII byte
// after a stray lead byte with it: the whole of each table, and every pair that is no code, against
// digests of encodingEveryPair taken from the standard's indexes and decoders, and the ways of the
// decoders with bytes that are no code.
TEST(TextEncoding, JapaneseAndKoreanAreReadAsTheStandardReadsThem)
{
    EXPECT_EQ(
        QCryptographicHash::hash(encodingEveryPair(text::WebEncoding::ShiftJis), QCryptographicHash::Sha256).toHex(),
        "1d17558da1be51989976acbbf15afea3ccce10855db19f897857c6ab7b79d2ee");
    EXPECT_EQ(QCryptographicHash::hash(encodingEveryPair(text::WebEncoding::EucJp), QCryptographicHash::Sha256).toHex(),
        "2a802f353189a5253b4e4a7b7e0e73251a03e922f21e351ee678eb5baf109140");
    EXPECT_EQ(QCryptographicHash::hash(encodingEveryPair(text::WebEncoding::EucKr), QCryptographicHash::Sha256).toHex(),
        "86ccc1a44cb5e5d1628bea1476e5f2ba5b8a4486b952bb1d551e1698856837de");
    // JIS X 0212, after 0x8F.
    QByteArray jis0212;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            jis0212 += (jis0212.isEmpty() ? "" : "\n")
                + QByteArray::fromStdString(encodingPoints(
                    *text::decodeWeb(text::WebEncoding::EucJp, "\x8F" + encodingPair(lead << 8 | trail))));
        }
    }
    EXPECT_EQ(QCryptographicHash::hash(jis0212, QCryptographicHash::Sha256).toHex(),
        "95a975695cc43c9f08ca8ff8b4342a8ee9a0b8f5596e491cc65a0278b25668bb");

    const struct {
        text::WebEncoding encoding;
        QByteArray bytes;
        const char* text;
    } cases[] = {
        { text::WebEncoding::ShiftJis,
            "Price \x82"
            "A12",
            "Price \uFFFD"
            "A12" },
        { text::WebEncoding::ShiftJis, "\x82\xA0\x93\xFA\x81\x60", "\u3042\u65E5\uFF5E" },
        { text::WebEncoding::ShiftJis, "\xF0\x40\xF9\xFC\x81\x7F\xA0\xFD\x80\xDF\xFA\x40",
            "\uE000\uE757\uFFFD\x7F\uFFFD\uFFFD\u0080\uFF9F\u2170" },
        { text::WebEncoding::ShiftJis, "\x82", "\uFFFD" },
        { text::WebEncoding::EucJp,
            "\x8E\xA1\x8E"
            "A\x8F\xA2\xAF\x8F\xA2"
            "A\x8F"
            "A\xA4\xA2\xFF\x8F\xF3\xA1",
            "\uFF61\uFFFD"
            "A\u02D8\uFFFD"
            "A\uFFFD"
            "A\u3042\uFFFD\uFFFD" },
        { text::WebEncoding::EucJp,
            "\xA4"
            "A\xA4",
            "\uFFFD"
            "A\uFFFD" },
        { text::WebEncoding::EucJp, "\x8F\xA2", "\uFFFD" },
        { text::WebEncoding::EucKr,
            "\x81"
            "A\xA1"
            "A\xC9\xA1\xB0\xA1\xFF\x80",
            "\uAC02\uC8A5\uFFFD\uAC00\uFFFD\uFFFD" },
        { text::WebEncoding::EucKr,
            "Price \xC9"
            "A12",
            "Price \uFFFD"
            "A12" },
    };
    for (const auto& c : cases) {
        bool replaced = false;
        const QString read = *text::decodeWeb(c.encoding, c.bytes, &replaced);
        EXPECT_EQ(encodingPoints(read), encodingPoints(QString::fromUtf8(c.text))) << c.bytes.toHex().constData();
        EXPECT_EQ(replaced, read.contains(QChar::ReplacementCharacter)) << c.bytes.toHex().constData();
    }
}

// A page's meta names its encoding as the HTML standard's prescan finds it: in the first 1024 bytes,
// comments and other tags (their quoted values too) passed over, a content attribute counting only
// beside http-equiv="Content-Type", a label that names nothing passed over for the next meta.
TEST(TextEncoding, AMetaNamesThePagesEncodingAsThePrescanFindsIt)
{
    using text::WebEncoding;
    const struct {
        QByteArray page;
        std::optional<WebEncoding> encoding;
        const char* label;
    } cases[] = {
        { "<meta charset=\"gbk\">", WebEncoding::Gbk, "gbk" },
        { "<html><HEAD><META CHARSET=GB2312 ></HEAD>", WebEncoding::Gbk, "gb2312" },
        { "<meta/charset=big5>", WebEncoding::Big5, "big5" },
        { "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=big5\"/>", WebEncoding::Big5, "big5" },
        { "<meta content='text/html;charset=\"shift_jis\"' http-equiv=content-type>", WebEncoding::ShiftJis,
            "shift_jis" },
        { "<meta content=\"text/html; charset=big5\"><p>x</p>", std::nullopt, "" },
        { "<meta charset=\"utf-16\">", WebEncoding::Utf8, "utf-16" },
        { "<meta charset=\"x-user-defined\">", WebEncoding::Windows1252, "x-user-defined" },
        { "<meta charset=\"iso-2022-kr\">", WebEncoding::Replacement, "iso-2022-kr" },
        { "<!-- <meta charset=\"gbk\"> --><meta charset=\"big5\">", WebEncoding::Big5, "big5" },
        { "<!--><meta charset=\"big5\">", WebEncoding::Big5, "big5" },
        { "<p title=\"<meta charset=gbk>\"><meta charset=big5>", WebEncoding::Big5, "big5" },
        { "<meta charset=\"x-unheard-of\"><meta charset=\"koi8-r\">", WebEncoding::Koi8R, "koi8-r" },
        // A charset naming nothing hides no content after it.
        { "<meta charset=\"bogus\" http-equiv=\"content-type\" content=\"text/html; charset=windows-1251\">",
            WebEncoding::Windows1251, "windows-1251" },
        { "<meta charset=\"bogus\" content=\"text/html; charset=windows-1251\">", std::nullopt, "" },
        { "<meta http-equiv=\"content-type\" content=\"text/html; charset=big5\" charset=\"gbk\">", WebEncoding::Gbk,
            "gbk" },
        { "<metadata charset=gbk><?xml encoding=\"gbk\"?>", std::nullopt, "" },
        { "<meta charset=\"gbk\"", std::nullopt, "" },
        { QByteArray(1006, ' ') + "<meta charset=gbk>", WebEncoding::Gbk, "gbk" },
        { QByteArray(1007, ' ') + "<meta charset=gbk>", std::nullopt, "" },
    };
    for (const auto& c : cases) {
        const std::optional<text::WebCharset> meta = text::metaCharset(c.page);
        EXPECT_EQ(meta ? std::optional(meta->encoding) : std::nullopt, c.encoding) << c.page.constData();
        EXPECT_EQ(meta ? meta->label.toStdString() : std::string(), c.label) << c.page.constData();
    }
    // An answer's Content-Type names it in its charset parameter, quoted or not.
    const struct {
        const char* contentType;
        std::optional<WebEncoding> encoding;
    } sent[] = {
        { "text/html; charset=GBK", WebEncoding::Gbk },
        { "text/html;charset=\"Shift_JIS\"", WebEncoding::ShiftJis },
        { "text/html; charset=utf-8; format=flowed", WebEncoding::Utf8 },
        { "text/html; note=\"a;charset=gbk\"; charset=big5", WebEncoding::Big5 },
        { "text/html", std::nullopt },
        { "text/html; charset=", std::nullopt },
        { "text/html; charset=unheard-of", std::nullopt },
    };
    for (const auto& c : sent) {
        const std::optional<text::WebCharset> charset = text::contentTypeCharset(c.contentType);
        EXPECT_EQ(charset ? std::optional(charset->encoding) : std::nullopt, c.encoding) << c.contentType;
    }
}

// Where a page's encoding is found, as a browser finds it: the byte order mark, the answer, then
// for XHTML its UTF-16 and its XML declaration first, then the prescan's meta, then the first meta the
// parser meets further on (the text of scripts and styles passed over), then for HTML the XML
// declaration, else what the caller makes of an unnamed page.
TEST(TextEncoding, APagesEncodingIsFoundAsABrowserFindsIt)
{
    using text::PageEncoding;
    using text::PageMarkup;
    using text::WebEncoding;
    using Source = PageEncoding::Source;
    const QByteArray style = "<style>" + QByteArray(1100, ' ') + "</style>";
    const QByteArray scripts = "<script>var m = '<meta charset=\"koi8-r\">';</script><title><meta charset=koi8-r>"
                               "</title><textarea><meta charset=koi8-r></TEXTAREA>";
    const struct {
        const char* name;
        QByteArray page;
        PageMarkup markup;
        const char* contentType;
        WebEncoding encoding;
        Source source;
        qsizetype skip = 0;
    } cases[] = {
        { "byte order mark over all", "\xFF\xFE<\0", PageMarkup::Html, "text/html; charset=gbk", WebEncoding::Utf16Le,
            Source::ByteOrderMark, 2 },
        { "the answer over the page", "<?xml version=\"1.0\" encoding=\"big5\"?><meta charset=gbk>", PageMarkup::Xhtml,
            "application/xhtml+xml; charset=euc-kr", WebEncoding::EucKr, Source::Answer },
        { "XHTML: the declaration before the meta", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><meta charset=gbk>",
            PageMarkup::Xhtml, nullptr, WebEncoding::ShiftJis, Source::XmlDeclaration },
        { "HTML: the meta before the declaration", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><meta charset=gbk>",
            PageMarkup::Html, nullptr, WebEncoding::Gbk, Source::Meta },
        { "HTML: the declaration when no meta", "<?xml version='1.0' ENCODING = 'euc-kr' ?><p>x</p>", PageMarkup::Html,
            nullptr, WebEncoding::EucKr, Source::XmlDeclaration },
        { "a UTF-16 declaration in ASCII bytes is UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><p>",
            PageMarkup::Xhtml, nullptr, WebEncoding::Utf8, Source::XmlDeclaration },
        { "a declaration naming nothing", "<?xml version=\"1.0\" encoding=\"bogus\"?><p>", PageMarkup::Xhtml, nullptr,
            WebEncoding::Windows1252, Source::Unnamed },
        { "XHTML in UTF-16 by its zero bytes", QByteArray("<\0?\0x\0", 6), PageMarkup::Xhtml, nullptr,
            WebEncoding::Utf16Le, Source::Utf16Bytes },
        { "a meta past the prescan", style + "<meta charset=\"big5\">", PageMarkup::Html, nullptr, WebEncoding::Big5,
            Source::LaterMeta },
        { "a meta past the prescan over the declaration",
            "<?xml version=\"1.0\" encoding=\"gbk\"?>" + style + "<meta charset=big5>", PageMarkup::Html, nullptr,
            WebEncoding::Big5, Source::LaterMeta },
        { "a meta past the prescan, after scripts, titles and text areas", style + scripts + "<meta charset=big5>",
            PageMarkup::Html, nullptr, WebEncoding::Big5, Source::LaterMeta },
        { "a meta in a script that never ends is none", style + "<script><meta charset=big5>", PageMarkup::Html,
            nullptr, WebEncoding::Windows1252, Source::Unnamed },
        { "nothing names it", "<p>x</p>", PageMarkup::Html, "text/html", WebEncoding::Windows1252, Source::Unnamed },
    };
    for (const auto& c : cases) {
        const std::optional<QByteArray> contentType
            = c.contentType ? std::optional(QByteArray(c.contentType)) : std::nullopt;
        const PageEncoding found = text::sniffPageEncoding(c.page, c.markup,
            contentType ? text::contentTypeCharset(*contentType) : std::nullopt,
            [](QByteArrayView) { return WebEncoding::Windows1252; });
        EXPECT_EQ(found.encoding, c.encoding) << c.name;
        EXPECT_EQ(found.source, c.source) << c.name;
        EXPECT_EQ(found.skip, c.skip) << c.name;
    }
}

TEST(TextEncoding, PercentDecodingAndEncoding)
{
    EXPECT_EQ(text::percentDecode(QStringLiteral("p%201.PNG")), QStringLiteral("p 1.PNG"));
    EXPECT_EQ(text::percentDecode(QStringLiteral("%E4%b8%ad+x")), QStringLiteral("中+x"));
    EXPECT_EQ(text::percentDecode(QStringLiteral("plain")), QStringLiteral("plain"));
    for (const char* bad : { "%", "a%2", "%zz", "%FF", "%C3" }) {
        EXPECT_FALSE(text::percentDecode(QString::fromLatin1(bad)).has_value()) << bad;
    }
    EXPECT_EQ(text::encodeUriComponent(QStringLiteral("/a b/中.png")), QStringLiteral("%2Fa%20b%2F%E4%B8%AD.png"));
    EXPECT_EQ(text::encodeUriComponent(QStringLiteral("Az09-_.!~*'()")), QStringLiteral("Az09-_.!~*'()"));
    EXPECT_EQ(text::encodeUriComponent(QStringLiteral("a:b?c#d&e=f%")), QStringLiteral("a%3Ab%3Fc%23d%26e%3Df%25"));
}

TEST(EcmaRegex, CaselessFoldsOnlyAscii)
{
    const QRegularExpression spine = text::ecmaRegex(QStringLiteral(R"re(<spine[^>]*>([\s\S]*?)</spine>)re"), true);
    EXPECT_EQ(spine.match(QStringLiteral("<SPINE toc=\"n\">\nx\n</Spine>")).captured(1), QStringLiteral("\nx\n"));
    // ECMAScript never folds U+017F (long s) to "s" or the Kelvin sign to "k"; PCRE2 would.
    EXPECT_FALSE(spine.match(QStringLiteral("<\u017Fpine></spine>")).hasMatch());
    EXPECT_FALSE(text::ecmaRegex(QStringLiteral("kb"), true).match(QStringLiteral("\u212AB")).hasMatch());
    EXPECT_TRUE(text::ecmaRegex(QStringLiteral("kb"), true).match(QStringLiteral("KB")).hasMatch());
    // Escapes, classes and named groups are left as written.
    const QRegularExpression ws = text::ecmaRegex(
        QStringLiteral("(?<word>a\\+)%1+(?:b|\\x{00E9})").arg(QLatin1String(text::kWhitespaceClass)), true);
    const QRegularExpressionMatch match = ws.match(QStringLiteral("xA+\u00A0\u3000B"));
    EXPECT_TRUE(match.hasMatch());
    EXPECT_EQ(match.captured(QStringLiteral("word")), QStringLiteral("A+"));
    EXPECT_TRUE(ws.match(QStringLiteral("a+ \u00E9")).hasMatch());
    // Case-sensitive patterns are left alone.
    EXPECT_FALSE(text::ecmaRegex(QStringLiteral("id=\"x\"")).match(QStringLiteral("ID=\"x\"")).hasMatch());
}
