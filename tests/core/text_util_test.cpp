/*
 * Checks the text helpers against fixed strings and numbers: rounding, amounts, white space, UUIDs
 * and time formats. Each test stands on its own and shares no state with the others. Most
 * expectations are written out literally, so a change of output shows up as a changed string. Two
 * depend on the run instead: random UUIDs are matched by pattern, and local time is compared with
 * Qt's own conversion.
 */
#include "core/text/text_util.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace kestrine;

TEST(TextUtil, ToFixedRoundsHalfAwayFromZeroOnTheExactValue)
{
    struct Case {
        double value;
        int digits;
        const char* expected;
    };
    // A tie is judged on the stored double, not on the decimal in the source. 0.125 is exact in
    // binary, so it is a real tie and goes up to 0.13, while 1.45 is stored slightly below and
    // gives 1.4. The sign survives rounding to zero (-0.001 gives -0.00), and large values are
    // written in full digits without an exponent.
    const std::vector<Case> cases = {
        { 0.125, 2, "0.13" },
        { 2.5, 0, "3" },
        { -2.5, 0, "-3" },
        { 1.005, 2, "1.00" }, // 1.005 is below in binary
        { 0.5, 0, "1" },
        { 1.45, 1, "1.4" },
        { 9.995, 2, "9.99" },
        { 99.5, 0, "100" },
        { 0, 2, "0.00" },
        { -0.001, 2, "-0.00" },
        { 123.456, 1, "123.5" },
        { 1e21, 0, "1000000000000000000000" },
        { 0.1, 20, "0.10000000000000000555" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::toFixed(c.value, c.digits), QString::fromLatin1(c.expected)) << c.value << " " << c.digits;
    }
}

TEST(TextUtil, AmountsShowTheirCentsOnlyWhenThereAreAny)
{
    // Whether there are cents is decided after rounding to two digits: 29.999 becomes 30.00 and is
    // shown as 30, while 29.9 keeps both digits as 29.90.
    const struct {
        double value;
        const char* expected;
    } cases[]
        = { { 29, "29" }, { 29.9, "29.90" }, { 0.01, "0.01" }, { 29.999, "30" }, { 0, "0" }, { 199.5, "199.50" } };
    for (const auto& c : cases) {
        EXPECT_EQ(text::wholeOrCents(c.value), QString::fromLatin1(c.expected)) << c.value;
    }
}

TEST(TextUtil, EcmaWhitespace)
{
    const QString spaces = QStringLiteral(" \t\n\v\f\r\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF");
    for (QChar c : spaces) {
        EXPECT_TRUE(text::isWhitespace(c)) << int(c.unicode());
    }
    // U+200B and U+180E look like spaces but are format characters, which ECMAScript does not
    // count as white space.
    for (QChar c : QStringLiteral("a\u200B\u180E_")) {
        EXPECT_FALSE(text::isWhitespace(c)) << int(c.unicode());
    }
    EXPECT_EQ(text::trim(QStringLiteral("\u3000\u00A0 Amy \uFEFF\u2028")), QStringLiteral("Amy"));
    EXPECT_TRUE(text::isBlank(QStringLiteral("\u3000 \u2029")));
    EXPECT_FALSE(text::isBlank(QStringLiteral(" x ")));

    // The shared class makes PCRE2 match what ECMAScript's \s matches.
    const QRegularExpression re(QStringLiteral("^%1+$").arg(QLatin1String(text::kWhitespaceClass)));
    // The pattern is anchored at both ends, so one character missing from the class would fail the
    // whole match.
    EXPECT_TRUE(re.match(spaces).hasMatch());
    EXPECT_FALSE(re.match(QStringLiteral(" x")).hasMatch());
}

TEST(TextUtil, UuidVersionsAndOrder)
{
    const QRegularExpression v7(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    // The two patterns differ only in the version digit that opens the third group. The fourth
    // group must start with 8, 9, a or b, the RFC variant bits.
    const QRegularExpression v4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = text::uuidV7();
        EXPECT_TRUE(v7.match(id).hasMatch()) << id.toStdString();
        EXPECT_TRUE(v4.match(text::uuidV4()).hasMatch());
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100);
    // Time-ordered: a later millisecond sorts after an earlier one.
    EXPECT_LT(text::uuidV7At(1'700'000'000'000), text::uuidV7At(1'700'000'000'001));
    // The 48-bit timestamp fills the first twelve hex digits, split 8 and 4 by the dash, and the
    // version digit follows.
    EXPECT_TRUE(text::uuidV7At(0x0123456789ABLL).startsWith(QStringLiteral("01234567-89ab-7")));
}

TEST(TextUtil, TimeFormats)
{
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(1'765'720'520'123, Qt::UTC);
    // The remaining 123 ms are dropped from the seconds and kept in the two formats with
    // milliseconds.
    EXPECT_EQ(text::unixSeconds(utc), 1'765'720'520);
    EXPECT_EQ(text::epochMillis(utc), 1'765'720'520'123);
    EXPECT_EQ(text::utcIsoWithMillis(utc), QStringLiteral("2025-12-14T13:55:20.123Z"));
    const QDateTime local = utc.toLocalTime();
    // The expected text goes through the machine's own time zone, so the test holds in any zone.
    EXPECT_EQ(text::localIsoWithMillis(utc), local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    EXPECT_FALSE(text::localIsoWithMillis(utc).endsWith(QLatin1Char('Z')));
}
