#include "core/text/ecma_regex.h"
#include "core/text/encoding.h"
#include "core/text/text_util.h"
#include "core/text/web_encodings.h"

#include <gtest/gtest.h>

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
