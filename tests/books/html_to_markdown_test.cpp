/*
 * Compares HTML with the Markdown it must become, as whole strings with no tolerance for a stray
 * space or newline. Three constant tables hold short cases for tags, for white space between
 * pieces and for preformatted text, and each is run by its own test through one shared helper. A
 * last test converts a complete XHTML chapter, where these rules have to hold together. Every case
 * is converted by a separate call, so rows can be added or reordered freely.
 */
#include "features/books/data/html_to_markdown_converter.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// Rows are filled in by position. All three fields have the same type, so swapping the input and
// the expected text still compiles and only shows up as a failing case. The pointers refer to
// string literals, so nothing here is owned or freed.
struct ConversionCase {
    const char* name;
    // Decoded as UTF-8 up to the first null byte, so a row cannot hold U+0000 in its input. A bare
    // fragment will do, with no html or body element around it.
    const char* html;
    // The entire expected result, not a part of it. No row ends in a newline, not even those that
    // close with a code fence.
    const char* markdown;
};

// An empty ordered item uses up its number but writes no line, so items a, empty, c give "1. a"
// and "3. c". A nested list is indented by the width of its parent's marker: two spaces under "-
// ", three under "1. ". A hard break is one backslash before the newline, written as \\\n in these
// literals, and inside a quote the next line starts with "> " again.
const ConversionCase kConversionCases[] = {
    { "empty input", "", "" },
    { "only a script", "<script>alert(1)</script>", "" },
    { "scripts and styles anywhere", "<style>p{}</style><p>x<script>y()</script></p><style>q{}</style>", "x" },
    { "heading then paragraph", "<h2>  Title  </h2><p>Some <b>bold</b> text</p>", "## Title\n\nSome **bold** text" },
    { "every heading level", "<h1>A</h1><h6>F</h6>", "# A\n\n###### F" },
    { "text runs joined without spaces", "<p>A<span>B</span>C</p>", "ABC" },
    // A mark with nothing in it would show its characters (or a rule): the page had none.
    { "empty bold in the body", "<b></b>", "" },
    { "empty italic in the body", "<i> </i>", "" },
    { "empty bold in a paragraph", "<p>a<b></b>b</p>", "ab" },
    { "inline marks in a paragraph", "<p>use <code>x()</code>, <em>it</em> and <strong>s</strong></p>",
        "use `x()`, *it* and **s**" },
    { "ordered list counts empty items", "<ol><li>a</li><li></li><li>c</li></ol>", "1. a\n3. c" },
    // A nested list is written nested, its words once.
    { "nested list", "<ul><li>x<ul><li>y</li></ul></li></ul>", "- x\n  - y" },
    { "nested ordered numbering", "<ol><li>a<ol><li>b</li></ol></li><li>c</li></ol>", "1. a\n   1. b\n2. c" },
    { "list after text gets a blank line", "<p>p</p><ul><li>i</li></ul><p>q</p>", "p\n\n- i\n\nq" },
    { "quote of text on two lines", "<blockquote>first\n  second\n\n</blockquote>", "> first second" },
    { "quote with br keeps its lines", "<blockquote>a<br>b</blockquote>", "> a\\\n> b" },
    { "div of blocks", "<div><p>one</p><p>two</p></div>", "one\n\ntwo" },
    { "div of inline content", "<div>plain <i>it</i></div>", "plain *it*" },
    { "section of text", "<section>hi</section><article><h3>T</h3></article>", "hi\n\n### T" },
    { "link with href", "<p>see <a href=\"x.html#a\">there</a></p>", "see [there](x.html#a)" },
    { "link without href", "<a>only</a>", "only" },
    { "link in body", "<a href=\"u\">t</a>", "[t](u)" },
    { "link without text in a paragraph", "<p><a href=\"x\"></a>y</p>", "y" },
    { "image with alt", "<img src=\"a.png\" alt=\"A\">", "![A](a.png)" },
    { "image without src", "<p>x</p><img alt=\"A\">", "x" },
    { "image inside a paragraph", "<p><img src=\"i.png\"> text</p>", "![](i.png) text" },
    { "br is a hard break", "<p>line1<br>line2</p>", "line1\\\nline2" },
    { "br after a mark", "<p><b>x</b><br>y</p>", "**x**\\\ny" },
    { "br between spaces", "<p>x <br> y</p>", "x\\\ny" },
    { "runs of blank lines become one", "<p>a</p><br><br><br><br><p>b</p>", "a\n\nb" },
    { "rule", "<p>a</p><hr><p>b</p>", "a\n\n---\n\nb" },
    { "table rows are lines, cells words apart", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
        "a b\\\nc" },
    { "plain inline tags give their text", "<p>x</p><sup>2</sup><q>q</q>", "x\n\n2q" },
    { "text directly in the body", "hello <b>w</b>", "hello **w**" },
    { "head is never converted", "<html><head><title>T</title></head><body><p>b</p></body></html>", "b" },
    { "comments give nothing", "<p>a<!-- c -->b</p>", "ab" },
    { "nbsp runs collapse", "<p>a&nbsp;&nbsp;b&nbsp;</p>", "a b" },
    { "ideographic space trims", "<p>\u3000中文\u3000</p>", "中文" },
    { "zero width space is no whitespace", "<p>a\u200B</p>", "a\u200B" },
    { "line separator collapses like a space", "<p>a\u2028\u2028b</p>", "a b" },
    { "pre is fenced code", "<pre>  code\n  here</pre>", "```\n  code\n  here\n```" },
    { "pre ends its block", "<pre>git clone kamoso</pre><p>The patches</p>",
        "```\ngit clone kamoso\n```\n\nThe patches" },
    { "pre starts its block", "intro<pre>code</pre>after", "intro\n\n```\ncode\n```\n\nafter" },
};

// White space between two pieces of text in the source is one space in the markdown; pieces written
// together stay together.
const ConversionCase kSpacingCases[] = {
    { "nested texts after a space",
        "<p>these are <tt>main</tt>, <span class=\"l\">contrib</span> and <tt>non-free</tt></p>",
        "these are main, contrib and non-free" },
    { "a number before the text", "<p><a id=\"371\" class=\"num\">371</a> Perhaps</p>", "371 Perhaps" },
    { "space inside a span", "<p>image type<span>, iso-hybrid,</span><span> or hdd</span></p>",
        "image type, iso-hybrid, or hdd" },
    { "space between two spans", "<p><span>one</span>\n<span>two</span></p>", "one two" },
    { "no-break space before a span", "<p>a&nbsp;<span>b</span></p>", "a b" },
    { "marks inside a word stay in it", "<p>un<b>believ</b>able</p>", "un**believ**able" },
    { "marks before punctuation", "<p>word<em>s</em>, <code>x()</code>.</p>", "word*s*, `x()`." },
    { "space inside a mark goes outside", "<p>a<b> bold </b>b</p>", "a **bold** b" },
    { "link in brackets", "<p>(<a href=\"n.xhtml\">note</a>)</p>", "([note](n.xhtml))" },
    { "link after a space", "<p>see <a href=\"n.xhtml\">note</a> 1</p>", "see [note](n.xhtml) 1" },
    { "text among blocks", "<div><h2>T</h2>The <tt>--distribution</tt> option<p>p</p></div>",
        "## T\n\nThe --distribution option\n\np" },
    { "marks among blocks", "<div><p>p</p>a <i>b</i>, <b>c</b> d</div>", "p\n\na *b*, **c** d" },
    { "list item of spans", "<ul><li><span>apt</span> <span>install</span></li></ul>", "- apt install" },
    { "a heading written on two lines", "<h2>8. Customizing\n   package installation</h2>",
        "## 8. Customizing package installation" },
    { "text before a paragraph", "<div>intro<p>para</p></div>", "intro\n\npara" },
    { "text before a list", "<section>intro<ul><li>a</li></ul></section>", "intro\n\n- a" },
};

// Preformatted text is fenced code: its lines and spaces as they are, entities decoded, tags dropped.
const ConversionCase kCodeCases[] = {
    { "lines and leading spaces", "<pre>export QUILT_PATCHES=debian/patches\n  export DEBFULLNAME=\"Bob Dobbs\"</pre>",
        "```\nexport QUILT_PATCHES=debian/patches\n  export DEBFULLNAME=\"Bob Dobbs\"\n```" },
    { "tags, entities and blank lines",
        "<p>Run:</p><pre>\n$ quilt new fix.diff\n    <b>Patch</b> fix.diff is now on top\n\n\n\n$ quilt add "
        "&lt;file&gt;\n</pre><p>Then</p>",
        "Run:\n\n```\n$ quilt new fix.diff\n    Patch fix.diff is now on top\n\n\n\n$ quilt add <file>\n```\n\nThen" },
    { "br inside", "<pre>a<br>  b</pre>", "```\na\n  b\n```" },
    { "a fence longer than the backticks inside", "<pre>a ``` b\n````</pre>", "`````\na ``` b\n````\n`````" },
    { "blank lines around are dropped", "<pre>\n\n  x\n \n</pre>", "```\n  x\n```" },
    { "white space only gives nothing", "<p>a</p><pre> \n </pre><p>b</p>", "a\n\nb" },
    { "inside a table cell", "<table><tr><td><pre>x\n y</pre></td></tr></table>", "```\nx\n y\n```" },
};

// Taking the array by reference lets the compiler deduce N, so a new row is run without a count to
// update. A plain pointer parameter would lose the length, and the range loop would not compile.
template <size_t N> void expectConversions(const ConversionCase (&cases)[N])
{
    for (const ConversionCase& c : cases) {
        // A mismatch is recorded and the loop goes on, so one run reports every failing row. All
        // rows share this one assertion, so the streamed name is what tells them apart. Null and
        // empty QStrings compare equal, so rows expecting "" accept either.
        EXPECT_EQ(HtmlToMarkdownConverter::convert(QString::fromUtf8(c.html)), QString::fromUtf8(c.markdown)) << c.name;
    }
}

} // namespace

// Spaces at the inner edges of a mark move outside it: "a<b> bold </b>b" becomes "a **bold** b",
// because Markdown does not read "** bold **" as emphasis. A newline between two spans counts as a
// space, while "un<b>believ</b>able" gains none.
TEST(HtmlToMarkdown, KeepsTheSpacesBetweenPieces)
{
    expectConversions(kSpacingCases);
}

// The fence must be longer than the longest run of backticks in the text. With a line of four
// inside, the fence is five, since a shorter one would be closed by that line. Blank lines at the
// ends go, but the first kept line holds its indent: "\n\n  x\n \n" leaves "  x".
TEST(HtmlToMarkdown, WritesPreformattedTextAsFencedCode)
{
    expectConversions(kCodeCases);
}

// Inline content outside a paragraph forms a block of its own, so a paragraph x followed by sup 2
// and q q gives "x", a blank line and "2q". Non-breaking, ideographic and line-separator
// characters collapse or trim like spaces, but U+200B is kept as text.
TEST(HtmlToMarkdown, ConvertsTheTagTable)
{
    expectConversions(kConversionCases);
}

// Covers what the short rows leave out: an XML declaration, a doctype, a self-closed link in the
// head, and indentation between block tags, none of which may leave text or extra blank lines
// behind.
TEST(HtmlToMarkdown, ConvertsAWholeXhtmlChapter)
{
    const QString chapter = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html>\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Ch 1</title>"
        "<link rel=\"stylesheet\" href=\"s.css\"/></head>\n<body>\n"
        "  <h1 class=\"t\">Chapter One</h1>\n"
        "  <p class=\"first\">It was a <i>bright</i> cold day,\n   and the clocks were striking <b>thirteen</b>.</p>\n"
        "  <div class=\"img\"><img src=\"../Images/p%201.png\" alt=\"Map\"/></div>\n"
        "  <blockquote><p>Freedom is slavery.</p></blockquote>\n"
        "</body></html>");
    // The newline and three spaces inside the paragraph shrink to one space. The image path comes
    // through as written, neither resolved nor decoded: turning %20 into a real space would break
    // the Markdown link target.
    EXPECT_EQ(HtmlToMarkdownConverter::convert(chapter),
        QStringLiteral("# Chapter One\n\nIt was a *bright* cold day, and the clocks were striking **thirteen**.\n\n"
                       "![Map](../Images/p%201.png)\n\n> Freedom is slavery."));
}
