// The bounds that keep a parse of hostile HTML linear: nesting depth, attributes per tag, and the
// formatting elements the tree builder copies into every following piece of text.
#include "core/html/html_arena.h"
#include "core/html/html_document.h"
#include "core/html/html_nesting_guard.h"
#include "core/html/html_selector.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>

using namespace kestrine;

namespace {

int htmlElementCount(const HtmlNode& node)
{
    int count = 0;
    node.forEachDescendant([&count](const HtmlNode& descendant) { count += descendant.isElement() ? 1 : 0; });
    return count;
}

int htmlDepth(const HtmlNode* node)
{
    int depth = 0;
    for (; node; node = node->parent()) {
        ++depth;
    }
    return depth;
}

QString htmlRepeated(const QString& piece, int times)
{
    return piece.repeated(times);
}

} // namespace

// 300 000 nested divs in a small chapter: the divs past the depth limit are left out, their text
// stays in order.
TEST(HtmlBounds, NestingPastTheLimitIsLeftOut)
{
    const int depth = 300000;
    const QString html = htmlRepeated(QStringLiteral("<div>x"), depth);
    const HtmlDocument document = HtmlDocument::parse(html);
    EXPECT_EQ(document.body()->textContent(), QString(depth, u'x'));
    const std::vector<HtmlNode*> divs = querySelectorAll(document.root(), QStringLiteral("div"));
    EXPECT_LE(divs.size(), size_t(HtmlDocument::kMaxDepth));
    EXPECT_LE(htmlDepth(divs.back()), HtmlDocument::kMaxDepth + 2);
}

// Each bound at its edge, by shape: depth, attributes, and the formatting elements copied into each
// following paragraph.
TEST(HtmlBounds, EachBoundAtItsEdge)
{
    // Exactly at the depth limit (html and body count) nothing is left out; one more is.
    const int room = HtmlDocument::kMaxDepth - 2;
    const auto divsOf = [](const QString& html) {
        return querySelectorAll(HtmlDocument::parse(html).root(), QStringLiteral("div")).size();
    };
    EXPECT_EQ(divsOf(htmlRepeated(QStringLiteral("<div>"), room)), size_t(room));
    EXPECT_EQ(divsOf(htmlRepeated(QStringLiteral("<div>"), room + 1)), size_t(room));

    QString attributes;
    for (int i = 0; i < HtmlDocument::kMaxAttributes + 1; ++i) {
        attributes += QStringLiteral(" a%1=\"%1\"").arg(i);
    }
    const HtmlDocument many = HtmlDocument::parse(QStringLiteral("<p") + attributes + QStringLiteral(">text</p>"));
    const HtmlNode* paragraph = querySelector(many.root(), QStringLiteral("p"));
    ASSERT_NE(paragraph, nullptr);
    EXPECT_EQ(paragraph->textContent(), QStringLiteral("text"));
    EXPECT_TRUE(paragraph->attribute(QStringLiteral("a%1").arg(HtmlDocument::kMaxAttributes - 1)));
    EXPECT_FALSE(paragraph->attribute(QStringLiteral("a%1").arg(HtmlDocument::kMaxAttributes)));
    // A tag the input ends in is dropped, however many attributes it has.
    EXPECT_EQ(HtmlDocument::parse(QStringLiteral("<p>a</p><div") + attributes.repeated(50)).body()->textContent(),
        QStringLiteral("a"));
}

// Unclosed bold elements that differ in their attributes, one per paragraph: the tree builder would
// copy all earlier ones into each new paragraph, a tree of the square of the input.
TEST(HtmlBounds, FormattingCopiedIntoEachParagraphStaysLinear)
{
    const int paragraphs = 3000;
    QString html;
    for (int i = 0; i < paragraphs; ++i) {
        html += QStringLiteral("<p><b id=b%1>x</p>").arg(i);
    }
    const HtmlDocument document = HtmlDocument::parse(html);
    EXPECT_EQ(document.body()->textContent(), QString(paragraphs, u'x'));
    EXPECT_LE(htmlElementCount(document.root()),
        paragraphs * (2 + HtmlNestingGuard::kMaxActiveFormatting) + HtmlDocument::kMaxDepth);
}

// A sane page passes the guard untouched, and so does everything below the bounds.
TEST(HtmlBounds, ASanePageIsNotTouched)
{
    const std::string page = "<!DOCTYPE html><html><head><title>T</title><script>if (a < b) { x('<div>'); }</script>"
                             "<style>p > b { }</style></head><body><!-- <div><div> --><ul><li>one<li>two</ul>"
                             "<p><b>bold<p>next<table><tr><td>a<td>b<tr><td>c</table><svg><path d='M0 0'/>"
                             "<g><rect/></g></svg><textarea><div></textarea><p title='a > b'>end</body></html>";
    EXPECT_FALSE(HtmlNestingGuard::apply(page, HtmlDocument::kMaxDepth, HtmlDocument::kMaxAttributes).changed);
    // Unclosed list items, paragraphs, cells and the like never pile up.
    const std::pair<const char*, const char*> runs[] = { { "<ul>", "<li>item" }, { "", "<p>para" },
        { "<table>", "<tr><td>cell<td>cell" }, { "<dl>", "<dt>term<dd>text" }, { "<select>", "<option>o" },
        { "", "<p><b>bold</p>" }, { "", "<p><font color=red>red</p>" }, { "<ol>", "<li><p>x" } };
    for (const auto& [start, piece] : runs) {
        std::string html = start;
        for (int i = 0; i < 2000; ++i) {
            html += piece;
        }
        EXPECT_FALSE(HtmlNestingGuard::apply(html, HtmlDocument::kMaxDepth, HtmlDocument::kMaxAttributes).changed)
            << piece;
    }
}

// Inputs on which gumbo fails one of its own assertions, which ends the whole process: a CDATA
// section read as text inside a table, and svg or math elements that bear the name of a select or a
// table part. The guard writes the first as the text it stands for and leaves the others out.
TEST(HtmlBounds, InputsThatEndGumboAreDisarmed)
{
    const char* const inputs[] = {
        "<table><math><mi><![CDATA[x]]>y",
        "<table><svg><foreignObject><![CDATA[<]]>y",
        "<table><math><select><mi><select><caption>z",
        "<table><td><math><select><mi><select><caption>z",
        "<table><math><td><annotation-xml encoding=text/html><select></table>z",
    };
    for (const char* input : inputs) {
        const HtmlDocument document = HtmlDocument::parse(QString::fromUtf8(input));
        ASSERT_NE(document.body(), nullptr) << input;
        EXPECT_FALSE(document.body()->textContent().isEmpty()) << input;
    }
    // Outside foreign content a CDATA section stays a comment up to the next ">".
    EXPECT_EQ(
        HtmlDocument::parse(QStringLiteral("<p>a<![CDATA[b]]>c</p>")).body()->textContent(), QStringLiteral("ac"));
    EXPECT_EQ(HtmlDocument::parse(QStringLiteral("<svg><text><![CDATA[a<b&c]]></text></svg>")).body()->textContent(),
        QStringLiteral("a<b&c"));
}

// A comment ends at the first "-->" or "--!>" after it, whichever comes first, however many comments
// came before: tags inside a comment are never read as tags.
TEST(HtmlBounds, CommentsEndAtTheirOwnCloseWhicheverForm)
{
    const std::string deep = htmlRepeated(QStringLiteral("<div>"), HtmlDocument::kMaxDepth + 10).toStdString();
    struct Case {
        std::string html;
        bool changed;
    };
    const Case cases[] = {
        { "<!-- a --!><p>x</p><!-- " + deep + " --><p>y</p>", false },
        { "<!-- " + deep + " --!><!-- b --><!-- " + deep + " --!>z", false },
        { "<!-- a --><!-- b --!><!-- " + deep + " -->" + "<!-- c --!>", false },
        { "<!-- a -->x<!-- b -->y<!-- c -->z" + deep + "<!-- d --!>", true },
        { "<!-- a --!>" + deep, true },
        { "<!-- never closed " + deep, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            HtmlNestingGuard::apply(c.html, HtmlDocument::kMaxDepth, HtmlDocument::kMaxAttributes).changed, c.changed)
            << c.html.substr(0, 40);
    }
}

namespace {

// The bytes malloc has handed out and not had back.
size_t htmlHeldBytes()
{
    return mallinfo2().uordblks;
}

} // namespace

// White space after the body is read into the body's last text. A page of blank sections there took
// memory as the square of their number (each joined by copying the whole text again, every copy
// kept with the document); its tree takes a few bytes for each of its bytes.
TEST(HtmlBounds, WhiteSpaceAfterTheBodyTakesMemoryInProportion)
{
    if (kHtmlUnderAsan) {
        GTEST_SKIP() << "AddressSanitizer keeps its own books of memory";
    }
    const QByteArray page = QByteArray("<html><body><p>x</p></body>") + QByteArray("<![CDATA[ ]]>\n").repeated(4000)
        + QByteArray("</html>");
    // A first parse fills the blocks the thread keeps for its pages.
    HtmlDocument::parseXhtml(page);
    const size_t before = htmlHeldBytes();
    const HtmlDocument document = HtmlDocument::parseXhtml(page);
    const size_t grown = htmlHeldBytes() - std::min(before, htmlHeldBytes());
    EXPECT_LE(grown, size_t(16 * page.size()) + (size_t(1) << 20));
    const HtmlNode* last = document.body()->lastChild();
    ASSERT_TRUE(last && last->isText());
    EXPECT_EQ(last->text().toString(), QStringLiteral(" \n").repeated(4000));
}

// A document's tree is held to its budget as it is made: past it, std::bad_alloc, whatever the page.
TEST(HtmlBounds, ATreeIsHeldToItsBudgetAsItIsMade)
{
    HtmlArena arena(size_t(64) << 10);
    HtmlNode* root = arena.document();
    EXPECT_THROW(
        {
            for (int i = 0; i < 100000; ++i) {
                root->appendChild(arena.textUtf8("some words of a page"));
            }
        },
        std::bad_alloc);
    EXPECT_LE(arena.heldBytes(), size_t(64) << 10);
    HtmlArena names(size_t(4) << 10);
    EXPECT_THROW(
        {
            for (int i = 0; i < 1000; ++i) {
                names.keep(QStringLiteral("custom-element-%1").arg(i));
            }
        },
        std::bad_alloc);
    // Every page's tree is held to the parse's own budget.
    const QByteArray page = QByteArray("<p>a <b>b</b></p>").repeated(1000);
    EXPECT_LE(HtmlDocument::parseXhtml(page).treeBytes(),
        HtmlDocument::kParseMemoryBase + HtmlDocument::kParseMemoryPerByte * size_t(page.size()));
}
