// The image style line: the style text (read, written, rounded, clamped) and the image lines of a note.
#include "features/notes/domain/note_image_style.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrine;

namespace {

// One title and the style text expected after reading it and writing it back.
struct RoundTripCase {
    const char* title; // nullptr: no title
    const char* written; // the style text written back ("" for a plain style)
};

// Reading never fails: a part that can't be used leaves its default, and a number out of range
// moves to the nearest bound. Writing then gives one fixed form, with rounded numbers and just the
// values that matter, so a radius appears for the rounded shape alone.
TEST(NoteImageStyleTest, ParseAndEncode)
{
    // An unreadable number is dropped whole, not read up to the bad character: "0x10" and "1e"
    // both give the default radius 12, not 0 or 1. Bounds are 0.3 to 1 for the width and 0 to 64
    // for the radius. A crop is clamped first, so -0.2 to 1.2 becomes 0 to 1 and is still written,
    // while a crop only 0.02 wide is discarded. When a key comes twice, the later one wins.
    const RoundTripCase cases[] = {
        { nullptr, "" },
        { "", "" },
        { "   ", "" },
        { "shape=rounded", "shape=rounded;r=12" },
        { "shape=circle;w=0.5", "shape=circle;w=0.50" },
        { "shape=capsule;r=30", "shape=capsule" },
        { "shape=diamond", "shape=diamond" },
        { "shape=rectangle;w=0.5", "shape=rectangle;w=0.50" },
        { "w=0.2", "shape=rectangle;w=0.30" },
        { "w=1.5", "" },
        { "shape=rounded;r=100", "shape=rounded;r=64" },
        { "shape=rounded;r=-3", "shape=rounded;r=0" },
        { "shape=rounded;r=12.5", "shape=rounded;r=13" },
        { "shape=rounded;r=12px", "shape=rounded;r=12" },
        { "w=50%", "" },
        { "shape=rounded;r=", "shape=rounded;r=12" },
        { "crop=0,0,0.02,1", "" },
        { "crop=0,0,1", "" },
        { "crop=0,0,x,1", "" },
        { "crop=-0.2,0,1.2,1", "shape=rectangle;crop=0.000,0.000,1.000,1.000" },
        { "crop= 0.1 , 0.2 ,0.9, 0.8 ", "shape=rectangle;crop=0.100,0.200,0.900,0.800" },
        { "crop=0.0625,0,1,1", "shape=rectangle;crop=0.063,0.000,1.000,1.000" },
        { "w=0.375", "shape=rectangle;w=0.38" }, // a tie rounds up
        { "w=0.705", "shape=rectangle;w=0.70" }, // 0.705 is a little below that in binary
        { "shape=circle;shape=diamond", "shape=diamond" },
        { "Shape=circle", "" },
        { "no equals sign", "" },
        { "=circle;shape", "" },
        { "shape=Circle", "" },
        { " shape = rounded ; r = 7 ", "shape=rounded;r=7" },
        // Numbers: NaN counts as above every number, infinities go to the bounds.
        { "shape=rounded;r=NaN", "shape=rounded;r=64" },
        { "shape=rounded;r=Infinity", "shape=rounded;r=64" },
        { "shape=rounded;r=-Infinity", "shape=rounded;r=0" },
        { "shape=rounded;r=+Infinity", "shape=rounded;r=64" },
        { "shape=rounded;r=-NaN", "shape=rounded;r=12" },
        { "shape=rounded;r=inf", "shape=rounded;r=12" },
        { "shape=rounded;r=1e1", "shape=rounded;r=10" },
        { "shape=rounded;r=.5e1", "shape=rounded;r=5" },
        { "shape=rounded;r=3.", "shape=rounded;r=3" },
        { "shape=rounded;r=0x10", "shape=rounded;r=12" },
        { "shape=rounded;r=1e", "shape=rounded;r=12" },
        { "shape=rounded;r=.", "shape=rounded;r=12" },
        { "shape=rounded;r=1e999", "shape=rounded;r=64" },
        { "shape=rounded;r=-0", "shape=rounded;r=0" },
        { "crop=-0,1e-999,NaN,1", "shape=rectangle;crop=0.000,0.000,1.000,1.000" },
    };
    for (const RoundTripCase& c : cases) {
        // A null pointer becomes a missing title and "" a title that is there but empty; both must
        // read as the plain style.
        const std::optional<QString> title
            = c.title ? std::optional<QString>(QString::fromUtf8(c.title)) : std::nullopt;
        const NoteImageStyle style = NoteImageStyle::parse(title);
        // A plain style has no style text, so it is compared as an empty string without calling
        // encode.
        const QString written = style.isPlain() ? QString() : style.encode();
        EXPECT_EQ(written, QString::fromUtf8(c.written)) << (c.title ? c.title : "(none)");
    }
}

// Rounding and leaving out belong to writing; the style in memory keeps what was read.
TEST(NoteImageStyleTest, ValuesAsRead)
{
    const NoteImageStyle capsule = NoteImageStyle::parse(QStringLiteral("shape=capsule;r=30"));
    EXPECT_EQ(capsule.shape, NoteImageShape::Capsule);
    EXPECT_DOUBLE_EQ(capsule.radius, 30); // kept in memory though not written
    // The table above shows 12.5 written as 13, but here the fraction is still there.
    EXPECT_DOUBLE_EQ(NoteImageStyle::parse(QStringLiteral("shape=rounded;r=12.6")).radius, 12.6);
    // The unreadable width and the part without "=" are both skipped, which leaves every field at
    // its default.
    EXPECT_EQ(NoteImageStyle::parse(QStringLiteral("w=abc;garbage")), kDefaultNoteImageStyle);

    const NoteImageStyle cropped = NoteImageStyle::parse(QStringLiteral("crop=0.25,0.25,0.75,0.75"));
    ASSERT_TRUE(cropped.crop);
    // Quarters are exact in binary, so these edges can be compared without a tolerance.
    EXPECT_EQ(*cropped.crop, (NoteImageCrop { 0.25, 0.25, 0.75, 0.75 }));
    // The minimum size is inclusive.
    EXPECT_TRUE(NoteImageStyle::parse(QStringLiteral("crop=0,0,0.05,0.5")).crop);
}

// The number grammar follows ECMAScript's decimal form and not the C library's, so a note reads
// the same whatever parser the platform offers.
TEST(NoteImageStyleTest, Numbers)
{
    EXPECT_EQ(parseNoteImageNumber(QStringLiteral(" -1.5e2 ")), -150.0);
    EXPECT_EQ(parseNoteImageNumber(QStringLiteral("+.25")), 0.25);
    EXPECT_EQ(parseNoteImageNumber(QStringLiteral("1E-2")), 0.01);
    // NaN is not equal to itself, so isnan has to check it.
    EXPECT_TRUE(std::isnan(*parseNoteImageNumber(QStringLiteral("NaN"))));
    EXPECT_EQ(parseNoteImageNumber(QStringLiteral("-Infinity")), -INFINITY);
    EXPECT_EQ(parseNoteImageNumber(QStringLiteral("\u00A012\u3000")), 12.0); // ECMAScript blanks
    // Lone signs, exponents without digits, decimal commas, digits of other scripts and inner
    // blanks are refused. So are "infinity", "nan" and hexadecimal floats, which strtod would
    // accept.
    for (const char* bad : { "", "+", "-", "e5", "1e+", "1,5", "1.2.3", "١٢", "12 3", "infinity", "nan", "0x1p3" }) {
        EXPECT_FALSE(parseNoteImageNumber(QString::fromUtf8(bad))) << bad;
    }
    // Comparisons with NaN are false, so a plain minimum and maximum could let it through; here it
    // goes to the upper bound.
    EXPECT_EQ(clampNoteImageNumber(NAN, 0.3, 1.0), 1.0);
    EXPECT_EQ(clampNoteImageNumber(-INFINITY, 0.3, 1.0), 0.3);
    // -0.0 equals 0.0 when compared, so only the sign bit shows the difference. Left in, it could
    // be printed with a minus sign.
    EXPECT_FALSE(std::signbit(clampNoteImageNumber(-0.0, 0.0, 1.0)));
}

// Fields that a change does not name keep the base's value. An unset crop therefore can't mean
// "remove it", which is why clearCrop exists.
TEST(NoteImageStyleTest, CopyWith)
{
    const NoteImageStyle base = NoteImageStyle::parse(QStringLiteral("shape=rounded;r=20;crop=0,0,0.5,0.5"));
    const NoteImageStyle wider = base.copyWith({ .widthFactor = 0.5 });
    EXPECT_EQ(wider.shape, NoteImageShape::Rounded);
    EXPECT_DOUBLE_EQ(wider.radius, 20);
    EXPECT_TRUE(wider.crop);
    // When a change carries both a new crop and clearCrop, clearing wins.
    EXPECT_FALSE(base.copyWith({ .crop = NoteImageCrop {}, .clearCrop = true }).crop);
    EXPECT_EQ(base.copyWith({ .crop = NoteImageCrop { 0.1, 0.1, 0.9, 0.9 } }).crop->left, 0.1);
}

// One note text and the image blocks expected from it; an empty list means that no line counts as
// an image.
struct LineCase {
    const char* name;
    const char* text;
    // Expected blocks: alt, src, start, end (style checked separately).
    std::vector<std::tuple<const char*, const char*, int, int>> blocks;
};

// An image must have its line to itself, apart from blanks. Start and end count UTF-16 units, the
// end is exclusive, and the range takes in the blanks around the image but not the line break
// after it.
TEST(NoteImageStyleTest, ImageLines)
{
    // The first case ends at 16 because each Chinese character is one unit; in UTF-8 bytes it
    // would be 20. In "blanks around", 4 + 11 + 2 gives 17. A CR LF pair takes two units, so the
    // second image there starts at 13. A fence may have at most three blanks before it, may be
    // closed by the other fence sign, and hides everything to the end of the text when it stays
    // open.
    const LineCase cases[] = {
        { "plain line", "![图片](photo.png)", { { "图片", "photo.png", 0, 16 } } },
        { "blanks around", "    ![a](b.png)  \nnext", { { "a", "b.png", 0, 17 } } },
        { "text before", "see ![a](b.png)", {} },
        { "text after", "![a](b.png) caption", {} },
        { "angle brackets", "![a](<b.png>)", { { "a", "b.png", 0, 13 } } },
        { "blank in source", "![a](b c.png)", {} },
        { "quote in title", "![a](b.png \"x\"y\")", {} },
        { "title without blank", "![a](b.png\"shape=circle\")", { { "a", "b.png", 0, 25 } } },
        { "whitespace around source", "![a](\n b.png \n \"t\" )", { { "a", "b.png", 0, 20 } } },
        { "CR LF", "![a](b.png)\r\n![c](d.png)\r\n", { { "a", "b.png", 0, 11 }, { "c", "d.png", 13, 24 } } },
        { "alt over a line break", "![a\nb](c.png)\nx", { { "a\nb", "c.png", 0, 13 } } },
        { "empty alt", "![](c.png)", { { "", "c.png", 0, 10 } } },
        { "source keeps inner >", "![a](x>y>)", { { "a", "x>y", 0, 10 } } },
        { "inside a fence", "```\n![a](b.png)\n```\n![c](d.png)", { { "c", "d.png", 20, 31 } } },
        { "fence with four blanks does not count", "    ```\n![a](b.png)", { { "a", "b.png", 8, 19 } } },
        { "three blanks count", "   ~~~\n![a](b.png)", {} },
        { "mixed fences close", "```\nx\n~~~\n![a](b.png)", { { "a", "b.png", 10, 21 } } },
        { "U+2028 ends a line", "x\u2028![a](b.png)\u2029y", { { "a", "b.png", 2, 13 } } },
        { "two on one line", "![a](b.png)![c](d.png)", {} },
    };
    for (const LineCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const std::vector<NoteImageBlock> blocks = parseNoteImageBlocks(text);
        // The loop indexes the expected list by the blocks found, so a different count has to stop
        // the test first.
        ASSERT_EQ(blocks.size(), c.blocks.size()) << c.name;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const auto& [alt, src, start, end] = c.blocks[i];
            EXPECT_EQ(blocks[i].alt, QString::fromUtf8(alt)) << c.name;
            EXPECT_EQ(blocks[i].src, QString::fromUtf8(src)) << c.name;
            EXPECT_EQ(blocks[i].start, start) << c.name;
            EXPECT_EQ(blocks[i].end, end) << c.name;
        }
    }
}

// Writing a block back builds the line anew from its alternative text, source and the given style.
// The old title, the outer blanks and brackets that aren't needed do not survive.
TEST(NoteImageStyleTest, StylesOfLinesAndToMarkdown)
{
    const QString text = QStringLiteral("![图片](photo.png)\n  ![cap](<x.png>  \"shape=circle;w=0.5\")  \n"
                                        "![c](y.png \"a caption\")");
    const std::vector<NoteImageBlock> blocks = parseNoteImageBlocks(text);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].style, kDefaultNoteImageStyle);
    // A plain style adds no title, so this line comes back exactly as it was.
    EXPECT_EQ(blocks[0].toMarkdown(blocks[0].style), QStringLiteral("![图片](photo.png)"));
    EXPECT_EQ(blocks[1].style.shape, NoteImageShape::Circle);
    // The brackets go because this source has no character that needs them, and the width gets its
    // two decimals.
    EXPECT_EQ(blocks[1].toMarkdown(blocks[1].style), QStringLiteral("![cap](x.png \"shape=circle;w=0.50\")"));
    EXPECT_EQ(blocks[1].toMarkdown(kDefaultNoteImageStyle), QStringLiteral("![cap](x.png)"));
    // A caption is replaced when a style is written back.
    EXPECT_EQ(blocks[2].style, kDefaultNoteImageStyle);
    // The caption held no style, so the new shape is set on the defaults and the radius of 12
    // comes from there.
    const NoteImageStyle rounded = blocks[2].style.copyWith({ .shape = NoteImageShape::Rounded });
    EXPECT_EQ(blocks[2].toMarkdown(rounded), QStringLiteral("![c](y.png \"shape=rounded;r=12\")"));
}

// Each line has 11 units and a line break, so the images start at 0, 12 and 24.
TEST(NoteImageStyleTest, ExcludedRanges)
{
    const QString text = QStringLiteral("![a](1.png)\n![b](2.png)\n![c](3.png)");
    // Whole second line excluded; the third only partly.
    const std::vector<NoteImageBlock> blocks = parseNoteImageBlocks(text, { { 12, 23 }, { 24, 30 } });
    // An image is left out when an excluded range covers all of it. The range 24 to 30 overlaps
    // the third image, which runs to 35, but does not cover it, so that image stays.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].src, QStringLiteral("1.png"));
    EXPECT_EQ(blocks[1].src, QStringLiteral("3.png"));
}

} // namespace
