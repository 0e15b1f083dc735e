/*
 * Checks the conversion of a UTF-16 command line to UTF-8 arguments, and of raw process bytes to
 * the UTF-16 form which that conversion reads. One rule runs through the tables: text with a
 * broken part becomes an empty string as a whole, with nothing repaired or kept. The collected
 * list drops the program path and keeps the place of the other arguments.
 */
#include "entry_arguments.h"

#include <gtest/gtest.h>

namespace kestrine::runner {
namespace {

// Hands over a bare pointer without a length, so the conversion has to stop at the first zero
// unit: the five units of "ab\0cd" give "ab".
std::string utf8(const std::u16string& text)
{
    return wideToUtf8(text.c_str());
}

TEST(WideToUtf8, Conversions)
{
    const std::u16string pair = u"\U0001F600"; // two code units
    struct Case {
        const char* name;
        std::u16string input;
        std::string expected;
    };
    const std::vector<Case> cases {
        { "ascii", u"--foo", "--foo" },
        { "space kept", u"a b", "a b" },
        { "empty", u"", "" },
        { "chinese", u"澄笺", "\xE6\xBE\x84\xE7\xAC\xBA" },
        { "surrogate pair", pair, "\xF0\x9F\x98\x80" },
        { "unpaired high surrogate", std::u16string(u"a") + char16_t(0xD83D) + u"b", "" },
        { "unpaired low surrogate", std::u16string(u"a") + char16_t(0xDE00), "" },
        { "high surrogate at the end", std::u16string(u"abc") + char16_t(0xD83D), "" },
        { "stops at the terminating zero", std::u16string(u"ab\0cd", 5), "ab" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8(c.input), c.expected) << c.name;
    }
    EXPECT_EQ(wideToUtf8(nullptr), "");
}

TEST(WideToUtf8, CutsAt32767CodeUnits)
{
    EXPECT_EQ(utf8(std::u16string(40000, u'x')), std::string(32767, 'x'));
    EXPECT_EQ(utf8(std::u16string(32767, u'x')), std::string(32767, 'x'));

    // The cut falls between the halves of a pair: the whole argument becomes empty.
    const std::u16string split = std::u16string(32766, u'x') + u"\U0001F600";
    // 32766 units and a pair make 32768, one over the limit, so the cut keeps the high half as
    // unit 32767 and leaves it unpaired.
    EXPECT_EQ(utf8(split), "");
    // A pair that ends right at the limit stays.
    const std::u16string whole = std::u16string(32765, u'x') + u"\U0001F600";
    EXPECT_EQ(utf8(whole), std::string(32765, 'x') + "\xF0\x9F\x98\x80");
}

TEST(CollectEntryArguments, SkipsTheProgramPathAndKeepsPositions)
{
    const std::vector<std::u16string> commandLine { u"/opt/vellumix/vellumix_app", u"a b",
        std::u16string(1, char16_t(0xDC00)), u"c" };
    // The lone low surrogate gives an empty entry; dropping it would move "c" from index 2 to
    // index 1.
    EXPECT_EQ(collectEntryArguments(commandLine), (std::vector<std::string> { "a b", "", "c" }));
    EXPECT_TRUE(collectEntryArguments({ u"/only/the/program" }).empty());
    EXPECT_TRUE(collectEntryArguments({}).empty());
}

TEST(DecodeProcessArgument, ValidUtf8RoundTripsAndBrokenBytesEmptyTheArgument)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string converted;
    };
    const std::vector<Case> cases {
        { "ascii", "--foo", "--foo" },
        { "chinese", "\xE6\xBE\x84\xE7\xAC\xBA", "\xE6\xBE\x84\xE7\xAC\xBA" },
        { "four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" },
        { "stray continuation byte", "a\x80z", "" },
        { "truncated sequence", "a\xE6\xBE", "" },
        { "overlong form", "\xC0\xAF", "" },
        { "encoded surrogate", "\xED\xA0\x80", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wideToUtf8(decodeProcessArgument(c.bytes).c_str()), c.converted) << c.name;
    }
}

} // namespace
} // namespace kestrine::runner
