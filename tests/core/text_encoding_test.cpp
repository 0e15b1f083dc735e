#include "core/text/ecma_regex.h"
#include "core/text/encoding.h"
#include "core/text/text_util.h"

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
