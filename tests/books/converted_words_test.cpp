// Pages as the imports write them: each row a page, the import that writes it (the book's, the web's
// or both), and what the learner sees. Every row holds the word oracle (tests/support/page_words):
// what a browser shows on the page is what the reader shows after the import turned it into
// markdown and the application's renderer rendered it, word for word and in order. Where the
// markdown itself matters (marks, escapes, addresses, spacing) a row names it exactly; where the
// reader's lines matter (code keeps its lines, a break parts them), it names those. A book's page is
// its text, or, where the path matters, the bytes of an EPUB page read as the import reads them (in
// the encoding they declare) and parsed each way the row names; and the web's, the bytes of an answer
// read as the web import reads them (decodeWebPage, with the row's Content-Type).
#include "support/page_words.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

using namespace kestrine;

namespace {

enum class Import { Both, Book, Web };

// How a page is read: `Text` the page's text, by the HTML parser; the others its bytes: a book's as
// an EPUB page, parsed as XML, by the HTML parser as XHTML means it, or each way in turn (a page that
// is well formed), and the web's as an answer of the row's Content-Type.
enum class Path { Text, Xml, Html, XmlAndHtml };

struct PageCase {
    const char* name;
    Import import;
    const char* html;
    // The markdown, when it matters; none: only the words.
    const char* markdown = nullptr;
    // The lines the reader shows, when they matter; none: only the words.
    QStringList lines = {};
    Path path = Path::Text;
    // The Content-Type of the web's answer, for a page read from its bytes.
    const char* contentType = "text/html";
};

// An XHTML page as producers write it, around the bytes of its body.
#define XHTML_PAGE(declaration, body)                                                                                  \
    declaration "\n<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>T</title></head>\n"      \
                "<body>" body "</body></html>\n"
// The same with the doctype given, which may declare the page's own entities.
#define XHTML_DOCTYPE_PAGE(doctype, body)                                                                              \
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" doctype "\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "           \
    "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>T</title>"                                               \
    "</head>\n<body>" body "</body></html>\n"
// The same without an XML declaration, its head holding what is given (a meta).
#define XHTML_META_PAGE(head, body)                                                                                    \
    "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>" head "<title>T</title></head>\n"            \
    "<body>" body "</body></html>\n"
// A style element whose rules push what follows past the first 1024 bytes of a page, where the
// prescan stops looking for a meta.
#define STYLE_RULE                                                                                                     \
    "p.note{margin:0 0 1em 0;padding:0 1em;color:#333;font-family:serif;line-height:1.5;text-align:left}\n"
#define STYLE_PAST_PRESCAN                                                                                             \
    "<style>" STYLE_RULE STYLE_RULE STYLE_RULE STYLE_RULE STYLE_RULE STYLE_RULE STYLE_RULE STYLE_RULE STYLE_RULE       \
        STYLE_RULE STYLE_RULE "</style>"
// Text past the 1445 bytes of a resource's header, where a browser looks for binary data.
#define TEXT_LINE "A line of plain text that a browser shows as it is written, every word of it.\n"
#define HEADER_OF_TEXT                                                                                                 \
    TEXT_LINE TEXT_LINE TEXT_LINE TEXT_LINE TEXT_LINE TEXT_LINE TEXT_LINE TEXT_LINE TEXT_LINE TEXT_LINE TEXT_LINE      \
        TEXT_LINE TEXT_LINE TEXT_LINE TEXT_LINE TEXT_LINE TEXT_LINE TEXT_LINE TEXT_LINE TEXT_LINE
// Ten addresses written together, 150 characters without a space.
#define TEN_ADDRESSES                                                                                                  \
    "www.example.comwww.example.comwww.example.comwww.example.comwww.example.comwww.example.comwww.example.com"        \
    "www.example.comwww.example.comwww.example.com"
// XHTML 1.1's doctype with an internal subset.
#define XHTML11_WITH(subset)                                                                                           \
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\" [\n" subset  \
    "\n]>"

const PageCase kPageCases[] = {
    // The tags, one by one.
    { "empty input", Import::Book, "", "" },
    { "only a script", Import::Book, "<script>alert(1)</script>", "" },
    { "scripts and styles anywhere", Import::Book, "<style>p{}</style><p>x<script>y()</script></p><style>q{}</style>",
        "x" },
    { "heading then paragraph", Import::Book, "<h2>  Title  </h2><p>Some <b>bold</b> text</p>",
        "## Title\n\nSome **bold** text" },
    { "every heading level", Import::Book, "<h1>A</h1><h6>F</h6>", "# A\n\n###### F" },
    { "text runs joined without spaces", Import::Book, "<p>A<span>B</span>C</p>", "ABC" },
    // A mark with nothing in it would show its characters (or a rule): the page had none.
    { "empty bold in the body", Import::Book, "<b></b>", "" },
    { "empty italic in the body", Import::Book, "<i> </i>", "" },
    { "empty bold in a paragraph", Import::Book, "<p>a<b></b>b</p>", "ab" },
    { "inline marks in a paragraph", Import::Book, "<p>use <code>x()</code>, <em>it</em> and <strong>s</strong></p>",
        "use `x()`, *it* and **s**" },
    { "ordered list counts empty items", Import::Book, "<ol><li>a</li><li></li><li>c</li></ol>", "1. a\n3. c" },
    // A nested list is written nested, its words once.
    { "nested list", Import::Book, "<ul><li>x<ul><li>y</li></ul></li></ul>", "- x\n  - y" },
    { "nested ordered numbering", Import::Book, "<ol><li>a<ol><li>b</li></ol></li><li>c</li></ol>",
        "1. a\n   1. b\n2. c" },
    { "list after text gets a blank line", Import::Book, "<p>p</p><ul><li>i</li></ul><p>q</p>", "p\n\n- i\n\nq" },
    { "quote of text on two lines", Import::Book, "<blockquote>first\n  second\n\n</blockquote>", "> first second" },
    { "quote with br keeps its lines", Import::Book, "<blockquote>a<br>b</blockquote>", "> a\\\n> b" },
    { "div of blocks", Import::Book, "<div><p>one</p><p>two</p></div>", "one\n\ntwo" },
    { "div of inline content", Import::Book, "<div>plain <i>it</i></div>", "plain *it*" },
    { "section of text", Import::Book, "<section>hi</section><article><h3>T</h3></article>", "hi\n\n### T" },
    { "link with href", Import::Book, "<p>see <a href=\"x.html#a\">there</a></p>", "see [there](x.html#a)" },
    { "link without href", Import::Book, "<a>only</a>", "only" },
    { "link in body", Import::Book, "<a href=\"u\">t</a>", "[t](u)" },
    { "link without text in a paragraph", Import::Book, "<p><a href=\"x\"></a>y</p>", "y" },
    { "image with alt", Import::Book, "<img src=\"a.png\" alt=\"A\">", "![A](a.png)" },
    { "image without src", Import::Book, "<p>x</p><img alt=\"A\">", "x" },
    { "image inside a paragraph", Import::Book, "<p><img src=\"i.png\"> text</p>", "![](i.png) text" },
    { "br is a hard break", Import::Book, "<p>line1<br>line2</p>", "line1\\\nline2" },
    { "br after a mark", Import::Book, "<p><b>x</b><br>y</p>", "**x**\\\ny" },
    { "br between spaces", Import::Book, "<p>x <br> y</p>", "x\\\ny" },
    { "runs of blank lines become one", Import::Book, "<p>a</p><br><br><br><br><p>b</p>", "a\n\nb" },
    { "rule", Import::Book, "<p>a</p><hr><p>b</p>", "a\n\n---\n\nb" },
    { "table rows are lines, cells words apart", Import::Book,
        "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a b\\\nc" },
    { "plain inline tags give their text", Import::Book, "<p>x</p><sup>2</sup><q>q</q>", "x\n\n2q" },
    { "text directly in the body", Import::Book, "hello <b>w</b>", "hello **w**" },
    { "head is never converted", Import::Book, "<html><head><title>T</title></head><body><p>b</p></body></html>", "b" },
    { "comments give nothing", Import::Book, "<p>a<!-- c -->b</p>", "ab" },
    { "nbsp runs collapse", Import::Book, "<p>a&nbsp;&nbsp;b&nbsp;</p>", "a b" },
    { "ideographic space trims", Import::Book, "<p>\u3000中文\u3000</p>", "中文" },
    { "zero width space is no whitespace", Import::Book, "<p>a\u200B</p>", "a\u200B" },
    { "line separator collapses like a space", Import::Book, "<p>a\u2028\u2028b</p>", "a b" },
    { "pre is fenced code", Import::Book, "<pre>  code\n  here</pre>", "```\n  code\n  here\n```" },
    { "pre ends its block", Import::Book, "<pre>git clone kamoso</pre><p>The patches</p>",
        "```\ngit clone kamoso\n```\n\nThe patches" },
    { "pre starts its block", Import::Book, "intro<pre>code</pre>after", "intro\n\n```\ncode\n```\n\nafter" },
    // White space between two pieces of text in the source is one space in the markdown; pieces
    // written together stay together.
    { "nested texts after a space", Import::Book,
        "<p>these are <tt>main</tt>, <span class=\"l\">contrib</span> and <tt>non-free</tt></p>",
        "these are `main`, contrib and `non-free`" },
    { "a number before the text", Import::Book, "<p><a id=\"371\" class=\"num\">371</a> Perhaps</p>", "371 Perhaps" },
    { "space inside a span", Import::Book, "<p>image type<span>, iso-hybrid,</span><span> or hdd</span></p>",
        "image type, iso-hybrid, or hdd" },
    { "space between two spans", Import::Book, "<p><span>one</span>\n<span>two</span></p>", "one two" },
    { "no-break space before a span", Import::Book, "<p>a&nbsp;<span>b</span></p>", "a b" },
    { "marks inside a word stay in it", Import::Book, "<p>un<b>believ</b>able</p>", "un**believ**able" },
    { "marks before punctuation", Import::Book, "<p>word<em>s</em>, <code>x()</code>.</p>", "word*s*, `x()`." },
    { "space inside a mark goes outside", Import::Book, "<p>a<b> bold </b>b</p>", "a **bold** b" },
    { "link in brackets", Import::Book, "<p>(<a href=\"n.xhtml\">note</a>)</p>", "([note](n.xhtml))" },
    { "link after a space", Import::Book, "<p>see <a href=\"n.xhtml\">note</a> 1</p>", "see [note](n.xhtml) 1" },
    { "text among blocks", Import::Book, "<div><h2>T</h2>The <tt>--distribution</tt> option<p>p</p></div>",
        "## T\n\nThe `--distribution` option\n\np" },
    { "marks among blocks", Import::Book, "<div><p>p</p>a <i>b</i>, <b>c</b> d</div>", "p\n\na *b*, **c** d" },
    { "list item of spans", Import::Book, "<ul><li><span>apt</span> <span>install</span></li></ul>", "- apt install" },
    { "a heading written on two lines", Import::Book, "<h2>8. Customizing\n   package installation</h2>",
        "## 8. Customizing package installation" },
    { "text before a paragraph", Import::Book, "<div>intro<p>para</p></div>", "intro\n\npara" },
    { "text before a list", Import::Book, "<section>intro<ul><li>a</li></ul></section>", "intro\n\n- a" },
    // Preformatted text is fenced code: its lines and spaces as they are, entities decoded, tags
    // dropped.
    { "lines and leading spaces", Import::Book,
        "<pre>export QUILT_PATCHES=debian/patches\n  export DEBFULLNAME=\"Bob Dobbs\"</pre>",
        "```\nexport QUILT_PATCHES=debian/patches\n  export DEBFULLNAME=\"Bob Dobbs\"\n```" },
    { "tags, entities and blank lines", Import::Book,
        "<p>Run:</p><pre>\n$ quilt new fix.diff\n    <b>Patch</b> fix.diff is now on top\n\n\n\n$ quilt add "
        "&lt;file&gt;\n</pre><p>Then</p>",
        "Run:\n\n```\n$ quilt new fix.diff\n    Patch fix.diff is now on top\n\n\n\n$ quilt add <file>\n```\n\nThen" },
    { "br inside", Import::Book, "<pre>a<br>  b</pre>", "```\na\n  b\n```" },
    { "a fence longer than the backticks inside", Import::Book, "<pre>a ``` b\n````</pre>",
        "`````\na ``` b\n````\n`````" },
    { "blank lines around are dropped", Import::Book, "<pre>\n\n  x\n \n</pre>", "```\n  x\n```" },
    { "white space only gives nothing", Import::Book, "<p>a</p><pre> \n </pre><p>b</p>", "a\n\nb" },
    { "inside a table cell", Import::Book, "<table><tr><td><pre>x\n y</pre></td></tr></table>", "```\nx\n y\n```" },
    { "a whole XHTML chapter", Import::Book,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html>\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Ch 1</title>"
        "<link rel=\"stylesheet\" href=\"s.css\"/></head>\n<body>\n"
        "  <h1 class=\"t\">Chapter One</h1>\n"
        "  <p class=\"first\">It was a <i>bright</i> cold day,\n   and the clocks were striking <b>thirteen</b>.</p>\n"
        "  <div class=\"img\"><img src=\"../Images/p%201.png\" alt=\"Map\"/></div>\n"
        "  <blockquote><p>Freedom is slavery.</p></blockquote>\n"
        "</body></html>",
        "# Chapter One\n\nIt was a *bright* cold day, and the clocks were striking **thirteen**.\n\n"
        "> Freedom is slavery." },
    // A book's picture keeps an address only inside the book (the import points the pictures it
    // found at their saved copies first): one that would climb out, a file, an absolute path, a web
    // or data address is left out.
    { "picture in the book's own folder", Import::Book, "<p><img src=\"Images/p%201.png\" alt=\"A\">a</p>",
        "![A](Images/p%201.png)a" },
    { "picture climbing out", Import::Book, "<p>a<img src=\"../Images/p.png\">b</p>", "ab" },
    { "picture climbing out escaped", Import::Book, "<p>a<img src=\"x/%2e%2e/%2E%2E/p.png\">b</p>", "ab" },
    { "picture climbing out backwards", Import::Book, "<p>a<img src=\"..\\p.png\">b</p>", "ab" },
    { "file picture", Import::Book, "<p>a<img src=\" file:///etc/passwd\">b</p>", "ab" },
    { "absolute picture", Import::Book, "<p>a<img src=\"/etc/p.png\">b</p>", "ab" },
    { "web picture in a book", Import::Book, "<p>a<img src=\"https://example.org/p.png\">b</p>", "ab" },
    { "host picture in a book", Import::Book, "<p>a<img src=\"//example.org/p.png\">b</p>", "ab" },
    { "data picture in a book", Import::Book, "<p>a<img src=\"data:image/png;base64,AAAA\">b</p>", "ab" },
    { "drive picture in a book", Import::Book, "<p>a<img src=\"C:\\p.png\">b</p>", "ab" },
    { "svg picture climbing out", Import::Book, "<p>a<svg><image href=\"../p.png\"/></svg>b</p>", "ab" },
    // The web import: marks, links and pictures, addresses resolved against the page's.
    { "relative link in a paragraph", Import::Web, "<p>Read <a href=\"../more.html\">more</a></p>",
        "Read [more](https://news.example/world/more.html)" },
    { "headings, h5 as text", Import::Web, "<h2> Two </h2><h5>Five</h5>", "## Two\n\nFive" },
    // A link without words shows nothing: the words around it stay as the page has them.
    { "empty link writes nothing", Import::Web, "<div>a<a href=\"x\"></a>b</div>", "ab" },
    // A mark with nothing in it would show its characters: the page had none.
    { "empty strong in a paragraph", Import::Web, "<p>x<strong></strong>y</p>", "xy" },
    { "picture resolved", Import::Web, "<img src=\"/i/p.png\" alt=\"A\">", "![A](https://news.example/i/p.png)" },
    { "picture without src", Import::Web, "<img alt=\"A\"><p>t</p>", "t" },
    { "inline marks and code", Import::Web, "<p><b> bold </b> <i>it</i> <code> c </code></p>", "**bold** *it* `c`" },
    { "list items", Import::Web, "<ul><li>one <a href=\"https://o.example/\">two</a></li><li>three</li></ul>",
        "- one [two](https://o.example/)\n- three" },
    { "quote, rule and pre", Import::Web, "<blockquote> q </blockquote><hr><pre>\n code \n</pre>",
        "> q\n\n---\n\n```\n code \n```" },
    { "raw html text stays text", Import::Web, "<p>&lt;img src=x onerror=alert(1)&gt;</p>",
        "\\<img src=x onerror=alert(1)>" },
    // A stray "%" is a literal percent sign: the link is kept, the sign written escaped.
    { "stray percent in a link", Import::Web, "<p>Deal <a href=\"/deal?off=50%\">half</a></p>",
        "Deal [half](https://news.example/deal?off=50%25)" },
    { "stray percent in the walk", Import::Web, "<div><a href=\"/a%zzb\">x</a></div>",
        "[x](https://news.example/a%25zzb)" },
    // Only web and mail links (and a book's own pages), and only web pictures, enter a note; a link
    // to any other address keeps its words.
    { "script link keeps its text", Import::Both, "<p>Go <a href=\"javascript:alert(1)\">here</a></p>", "Go here" },
    { "script link in the walk", Import::Both, "<div><a href=\" JavaScript:void(0)\">go</a></div>", "go" },
    { "script link with a tab inside", Import::Both, "<p><a href=\"java&#9;script:alert(1)\">x</a></p>", "x" },
    { "script link of another language", Import::Both, "<p><a href=\"vbscript:msgbox(1)\">v</a></p>", "v" },
    { "data link keeps its text", Import::Both, "<p><a href=\"data:text/html;base64,PHNjcmlwdD4=\">open</a></p>",
        "open" },
    { "file link keeps its text", Import::Both, "<li><a href=\"file:///etc/passwd\">f</a></li>", "- f" },
    { "mail link kept", Import::Both, "<p><a href=\"mailto:a@b.example\">mail</a></p>", "[mail](mailto:a@b.example)" },
    { "web link kept in a book", Import::Book, "<p><a href=\"HTTPS://w.example/a\">w</a></p>",
        "[w](HTTPS://w.example/a)" },
    { "the book's own pages kept", Import::Book,
        "<p><a href=\"../Text/ch2.xhtml#s1\">next</a> and <a href=\"#n1\">1</a></p>",
        "[next](../Text/ch2.xhtml#s1) and [1](#n1)" },
    { "file picture dropped", Import::Web, "<img src=\"file:///etc/passwd\" alt=\"A\"><p>t</p>", "t" },
    { "data picture dropped", Import::Web, "<p>a<img src=\"data:image/png;base64,AAAA\">b</p>", "ab" },
    { "web picture kept", Import::Web, "<p><img src=\"http://i.example/p.png\" alt=\"P\"></p>",
        "![P](http://i.example/p.png)" },
    // The web import keeps the page's white space between two pieces.
    { "space inside a span", Import::Web, "<p>image type<span>, iso-hybrid,</span><span> or hdd</span></p>",
        "image type, iso-hybrid, or hdd" },
    { "space inside marks", Import::Web, "<p>these are<b> main</b>, <span>contrib</span> and <tt>non-free</tt></p>",
        "these are **main**, contrib and `non-free`" },
    { "marks inside a word", Import::Web, "<p>un<b>believ</b>able</p>", "un**believ**able" },
    { "space inside a mark in the walk", Import::Web, "<div>The<i> --distribution </i>option</div>",
        "The *--distribution* option" },
    { "a link with space inside", Import::Web, "<p>see<a href=\"/n\"> note </a>here</p>",
        "see [note](https://news.example/n) here" },
    { "a heading on two lines", Import::Web, "<h2>8. Customizing\n  package installation</h2>",
        "## 8. Customizing package installation" },
    { "leading spaces of the first line", Import::Web, "<pre>  export A=1\n  export B=\"x y\"</pre>",
        "```\n  export A=1\n  export B=\"x y\"\n```" },
    { "tags, entities and br", Import::Web, "<pre>a<b>b</b>&lt;c&gt;<br>d</pre>", "```\nab<c>\nd\n```" },
    { "backticks inside", Import::Web, "<pre>a ``` b</pre>", "````\na ``` b\n````" },
    { "white space only", Import::Web, "<p>a</p><pre> </pre>", "a" },
    // A link whose address cannot be resolved keeps its words; the import goes on.
    { "an unresolvable address http://[::1/x", Import::Web, "<p>See <a href=\"http://[::1/x\">this</a></p>",
        "See this" },
    { "an unresolvable address https://host:port/", Import::Web, "<p>See <a href=\"https://host:port/\">this</a></p>",
        "See this" },
    { "an unresolvable address (empty)", Import::Web, "<p>See <a href=\"\">this</a></p>", "See this" },
    { "an unresolvable address foo):", Import::Web, "<p>See <a href=\"foo):\">this</a></p>", "See this" },
    { "an unresolvable address made-up-scheme://foo,bar", Import::Web,
        "<p>See <a href=\"made-up-scheme://foo,bar\">this</a></p>", "See this" },
    // What a browser shows as words is what the reader shows.
    // A <br> inside a mark, a heading or a link is a line break of it, not nothing.
    { "a break in emphasis", Import::Both, "<p><em>Shall I compare thee<br/>to a summer day?</em></p>", nullptr,
        { "Shall I compare thee", "to a summer day?" } },
    { "a break in a heading", Import::Both, "<h1>Chapter 1<br/>The Beginning</h1>", nullptr,
        { "Chapter 1 The Beginning" } },
    { "a break in a link", Import::Both, "<p><a href=\"https://home.example/\">Home<br/>Page</a></p>", nullptr,
        { "Home", "Page" } },
    // Blocks without white space between them.
    { "table cells", Import::Both, "<table><tr><td>apple</td><td>banana</td></tr></table>" },
    // Blocks inside a cell stand apart as the page shows them: an item, a paragraph, a heading or a
    // quotation on a line of its own; a cell's words still part from the next cell's with a space.
    { "a list in a cell", Import::Both,
        "<table><tr><td>Name:</td><td><ul><li>nt</li><li>posix</li></ul></td></tr><tr><td>x</td></tr></table>",
        "Name: nt\\\nposix\\\nx", { "Name: nt", "posix", "x" } },
    { "paragraphs in a cell", Import::Both, "<table><tr><td><p>one</p><p>two</p></td><td>three</td></tr></table>",
        "one\\\ntwo three" },
    { "a heading and a quotation in a cell", Import::Both,
        "<table><tr><td><h3>Title</h3><blockquote>said</blockquote></td><td>next</td></tr></table>",
        "Title\\\nsaid next" },
    { "one paragraph in each cell", Import::Both,
        "<table><tr><td><p>a</p></td><td> <p>b</p> </td></tr><tr><td><div>c</div></td></tr></table>", "a b\\\nc" },
    { "an index of links in a cell", Import::Both,
        "<table><tr><td><ul><li><a href=\"https://d.example/f.html#abs\">abs()</a></li>"
        "<li><a href=\"https://d.example/f.html#all\">all()</a>, <a href=\"https://d.example/g.html\">[1]</a></li>"
        "</ul></td><td><dl><dt>term</dt><dd>meaning</dd></dl></td></tr></table>",
        nullptr, { "abs()", "all(), [1] term", "meaning" } },
    { "a table in a cell", Import::Both,
        "<table><tr><td>out<table><tr><td>in1</td></tr><tr><td>in2</td></tr></table></td><td>after</td></tr></table>",
        nullptr, { "out", "in1", "in2 after" } },
    { "a definition list", Import::Both, "<dl><dt>term</dt><dd>meaning</dd></dl>" },
    { "paragraphs in an item", Import::Both, "<ul><li><p>alpha</p><p>beta</p></li></ul>" },
    { "divisions", Import::Both, "<div>first line</div><div>second line</div>" },
    { "sections", Import::Both, "<section>first</section><section>second</section>" },
    { "small headings", Import::Both, "<h5>five</h5><h6>six</h6><p>text</p>" },
    // A nested list is a nested list, its words written once.
    { "a nested list", Import::Both, "<ul><li>a<ul><li>b</li></ul></li></ul>", "- a\n  - b" },
    { "three levels", Import::Book, "<ol><li>one<ol><li>two<ol><li>three</li></ol></li></ol></li><li>four</li></ol>",
        "1. one\n   1. two\n      1. three\n2. four" },
    { "three levels on the web", Import::Web,
        "<ol><li>one<ol><li>two<ol><li>three</li></ol></li></ol></li><li>four</li></ol>",
        "- one\n  - two\n    - three\n- four" },
    { "a contents page", Import::Book,
        "<nav><ol><li><a href=\"c1.xhtml\">One</a><ol><li><a href=\"c1.xhtml#s1\">One.1</a></li>"
        "<li><a href=\"c1.xhtml#s2\">One.2</a></li></ol></li><li><a href=\"c2.xhtml\">Two</a></li></ol></nav>" },
    // Text that markdown would read as syntax next to a link.
    { "an exclamation before a link", Import::Both, "<p>Wow!<a href=\"https://click.example/\">Click here</a></p>",
        nullptr, { "Wow!Click here" } },
    { "an address in angle brackets", Import::Both,
        "<p>published at &lt;<a href=\"https://www.w3.org/TR/2011/CR/\">https://www.w3.org/TR/2011/CR/</a>&gt;.</p>",
        nullptr, { "published at <https://www.w3.org/TR/2011/CR/>." } },
    // A link whose address cannot be used keeps its words; the import goes on.
    { "an empty address", Import::Web, "<p>See <a href=\"\">the docs</a> now</p>" },
    { "an address that is no address", Import::Web, "<p>See <a href=\"foo):\">the docs</a> now</p>" },
    { "an address of no known scheme", Import::Web,
        "<p>See <a href=\"made-up-scheme://foo,bar\">the docs</a> now</p>" },
    // Code inside a list item or a quotation is a code block with its lines.
    { "code in an item", Import::Both, "<ol><li>Run:<pre><code>make\nmake install</code></pre></li></ol>", nullptr,
        { "Run:", "make", "make install" } },
    { "code in a quotation", Import::Both, "<blockquote><p>Run:</p><pre>make\n  make install</pre></blockquote>",
        nullptr, { "Run:", "make", "  make install" } },
    // A backslash right after "scheme://" would show.
    { "a star after a scheme", Import::Both, "<p>Allow https://*.example.com and http://[::1]:8080/ here</p>" },
    // A blank line inside an element's text ends no paragraph.
    { "a blank line in a link", Import::Both, "<p><a href=\"https://docs.example/\">the\n\n  docs</a></p>" },
    { "a blank line in a mark in a cell", Import::Both, "<table><tr><td><em>one\n\n    two</em></td></tr></table>" },
    // A no-break space at a line's start hides no syntax.
    { "a heading after a no-break space", Import::Both, "<p>&nbsp;# not a heading</p>" },
    { "a number after a no-break space", Import::Both, "<p>&nbsp;1. x</p>" },
    { "a quote after a no-break space", Import::Both, "<p>&nbsp;&gt; x</p>" },
    { "numbers before no-break spaces", Import::Both, "<p>1.&nbsp;&nbsp;Intro</p><p>2024.&nbsp;&nbsp;A year</p>" },
    // Pieces written together.
    { "code spans side by side", Import::Both, "<p><code>foo</code><code>()</code></p>" },
    { "a link and the rest of its word", Import::Both, "<div><a href=\"https://cat.example/\">cat</a>s</div>" },
    { "a marked quote sign", Import::Both, "<p><b>&gt;</b>quoted</p>" },
    // Found by the fuzz target: markdown reads no code span whose fence is longer than 32 backticks.
    { "code with a long run of backticks", Import::Both, "<p><code>````````````````````````````````` x</code> y</p>" },
    // Such code is written as words: a scheme at its end would take the closing mark into an address.
    { "code of long backticks ending in a scheme, in bold", Import::Both,
        "<p><strong><code>````````````````````````````````` https://</code></strong></p>" },
    { "code of long backticks ending in an address, in bold", Import::Both,
        "<p><strong><code>````````````````````````````````` www.example.com</code></strong>s</p>" },
    // Code paragraphs keep their lines and the spaces that start them.
    { "a code paragraph with no-break spaces", Import::Both,
        "<p class=\"code\">live/<br/>&nbsp;&nbsp;config/<br/>&nbsp;&nbsp;&nbsp;&nbsp;hooks/</p>", nullptr,
        { "live/", "  config/", "    hooks/" } },
    { "a code paragraph with spaces", Import::Both, "<p class=\"code\">\nlive/<br/>\n  config/<br/>\n    hooks/\n</p>",
        nullptr, { "live/", "  config/", "    hooks/" } },
    // A page's bytes are read in the encoding its label means to a browser, whichever way it is parsed.
    { "a page labelled ISO-8859-1 is windows-1252", Import::Book,
        XHTML_PAGE("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "<p>\x93Yes,\x94 it\x92s done\x85</p>"),
        "\u201CYes,\u201D it\u2019s done\u2026", {}, Path::XmlAndHtml },
    { "a page labelled us-ascii is windows-1252", Import::Book,
        XHTML_PAGE("<?xml version='1.0' encoding='us-ascii'?>", "<p>caf\xE9 \x80 5</p>"), "caf\u00E9 \u20AC 5", {},
        Path::XmlAndHtml },
    { "a page labelled gb2312 is GBK", Import::Book,
        XHTML_PAGE("<?xml version=\"1.0\" encoding=\"gb2312\"?>", "<p>\xC4\xE3\xBA\xC3\xE9\x46</p>"),
        "\u4F60\u597D\u9555", {}, Path::XmlAndHtml },
    { "a page labelled latin1 that is not well formed", Import::Book,
        XHTML_PAGE("<?xml version=\"1.0\" encoding=\"latin1\"?>", "<p>\x93Hi\x94<br></p>"), "\u201CHi\u201D", {},
        Path::Html },
    // A stray byte is one replacement character, as a browser's decoder reads it; the rest stays.
    { "a stray byte in a UTF-8 page", Import::Book,
        XHTML_PAGE("<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<p>caf\xE9 au lait</p>"), "caf\uFFFD au lait", {},
        Path::XmlAndHtml },
    { "a stray byte in a page that is not well formed", Import::Book,
        XHTML_PAGE("<?xml version=\"1.0\"?>", "<p>one<br>caf\xE9</p>"), "one\\\ncaf\uFFFD", {}, Path::Html },
    { "an SVG's description and a ruby in a page", Import::Book,
        XHTML_PAGE("<?xml version=\"1.0\"?>",
            "<div><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 9 9\"><desc>Hidden description</desc>"
            "<metadata>hidden metadata</metadata><text>Label</text></svg></div>"
            "<p><ruby>漢<rp>(</rp><rt>kan</rt><rp>)</rp></ruby></p>"),
        "Label\n\n漢(kan)", {}, Path::XmlAndHtml },
    // Without parentheses a ruby's annotation stands apart from its base, set over it on the page.
    { "a ruby without parentheses", Import::Both, "<p>An <ruby>abbreviation<rt>short form</rt></ruby> here</p>",
        "An abbreviation short form here" },
    { "a ruby of two bases without parentheses", Import::Both, "<p><ruby>漢<rt>kan</rt>字<rt>ji</rt></ruby>です</p>",
        "漢 kan 字 ji です" },
    // A fraction's parts, and what is set over a base, stand apart.
    { "a formula's fraction", Import::Both,
        "<p>Speed is <math><mfrac><mi>d</mi><mi>t</mi></mfrac></math> and "
        "<math><mover><mi>x</mi><mo>^</mo></mover></math>.</p>",
        "Speed is d t and x ^ ." },
    // Text for screen readers only is kept, its words apart: it is the page's own, read aloud.
    { "text for screen readers only", Import::Both,
        "<p><span class=\"sr-only\">Posted on</span>Monday by <span class=\"screen-reader-text\">author"
        "</span>Ann<span style=\"position:absolute;clip:rect(0 0 0 0)\">,</span></p>",
        "Posted on Monday by author Ann ," },
    // Found by the fuzz target: a fraction in preformatted text, its parts on lines of their own; and
    // marks and links for screen readers only, their words apart too.
    { "a fraction in preformatted text", Import::Both,
        "<pre>v = <math><mfrac><mi>dx</mi><mi>dt</mi></mfrac></math></pre>", nullptr, { "v = ", "dx", "dt" } },
    { "marks and links for screen readers only", Import::Both,
        "<p>By<b class=\"sr-only\">author</b>Ann, <a class=\"screen-reader-text\" href=\"#c\">skip</a>now "
        "<code class=\"visually-hidden\">x</code>y</p>",
        nullptr, { "By author Ann, skip now x y" } },
    // A dialog that is not open, SVG's display attribute and the branches of an SVG switch but the
    // one a browser renders are not shown (the web's import leaves SVG out as noise).
    { "a closed dialog", Import::Both,
        "<p>a</p><dialog><p>Subscribe now</p></dialog><dialog open><p>Shown</p></dialog>"
        "<dialog style=\"display:block\">Styled</dialog><p>b</p>",
        "a\n\nShown\n\nStyled\n\nb" },
    { "SVG's display attribute", Import::Book,
        "<div><svg><text>Shown</text><text display=\"none\">Gone</text><g display=\" None \"><text>Also gone</text>"
        "</g><text display=\"none\" style=\"display: inline\">Back</text></svg></div>",
        "Shown\n\nBack" },
    { "one branch of an SVG switch", Import::Book,
        "<div><svg><switch><foreignObject requiredFeatures=\"http://www.w3.org/TR/SVG11/feature#Extensibility\">"
        "<p>In HTML</p></foreignObject><text>Fallback</text></switch><switch><text systemLanguage=\"fr\">Bonjour"
        "</text><text systemLanguage=\"en-GB, de\">Hello</text><text>Hi</text></switch>"
        "<switch><text requiredExtensions=\"\">None</text><text>Plain</text></switch></svg></div>",
        "In HTML\n\nHello\n\nPlain" },
    // A ruby's parentheses are shown: the reader lays the ruby out inline.
    { "a ruby keeps its parentheses", Import::Both,
        "<p><ruby>漢<rp>(</rp><rt>kan</rt><rp>)</rp>字<rp>(</rp><rt>ji</rt><rp>)</rp></ruby></p>", "漢(kan)字(ji)" },
    // What a browser never shows of foreign content: a formula's annotations, an SVG's title,
    // description and metadata.
    { "a formula's annotation", Import::Both,
        "<p>Area <math><semantics><mi>x</mi><annotation encoding=\"application/x-tex\">\\chi</annotation>"
        "<annotation-xml encoding=\"MathML-Content\"><ci>x</ci></annotation-xml></semantics></math> here.</p>",
        "Area x here." },
    { "a formula's annotation in a page", Import::Book,
        XHTML_PAGE("",
            "<p>Area <math xmlns=\"http://www.w3.org/1998/Math/MathML\"><semantics><mi>x</mi>"
            "<annotation encoding=\"application/x-tex\">\\chi</annotation></semantics></math> here.</p>"),
        "Area x here.", {}, Path::XmlAndHtml },
    { "an SVG's title, description and metadata", Import::Book,
        "<div><svg><title>Hidden title</title><desc>Hidden description</desc><metadata>hidden metadata</metadata>"
        "<text>Label</text></svg></div>",
        "Label" },
    // A switch shows one of its cases: its default, as a reading system does that renders none of
    // the namespaces its cases ask for.
    { "a switch shows its default", Import::Book,
        XHTML_DOCTYPE_PAGE("<!DOCTYPE html>",
            "<epub:switch id=\"w\"><epub:case required-namespace=\"http://www.xml-cml.org/schema\">"
            "<cml:formula xmlns:cml=\"http://www.xml-cml.org/schema\">H2O</cml:formula></epub:case>"
            "<epub:default><p>Water</p></epub:default></epub:switch>"),
        "Water", {}, Path::XmlAndHtml },
    // A switch is told by its namespace, whatever prefix the page gives it (OPS 2.0.1 wrote "ops:"),
    // or none (the default namespace); a prefix bound to another namespace makes no switch.
    { "a switch with the ops prefix shows its default", Import::Book,
        XHTML_DOCTYPE_PAGE("<!DOCTYPE html>",
            "<ops:switch xmlns:ops=\"http://www.idpf.org/2007/ops\"><ops:case required-namespace="
            "\"http://www.w3.org/1998/Math/MathML\"><math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>a</mi>"
            "<mo>+</mo><mi>b</mi></math></ops:case><ops:default><p>a plus b</p></ops:default></ops:switch>"),
        "a plus b", {}, Path::XmlAndHtml },
    { "a switch in the default namespace shows its default", Import::Book,
        XHTML_DOCTYPE_PAGE("<!DOCTYPE html>",
            "<switch xmlns=\"http://www.idpf.org/2007/ops\"><case required-namespace="
            "\"http://www.w3.org/1998/Math/MathML\"><math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>a</mi>"
            "<mo>+</mo><mi>b</mi></math></case><default><p xmlns=\"http://www.w3.org/1999/xhtml\">a plus b</p>"
            "</default></switch>"),
        "a plus b", {}, Path::XmlAndHtml },
    { "a switch with the ops prefix in a page that is not well formed", Import::Book,
        XHTML_DOCTYPE_PAGE("<!DOCTYPE html>",
            "<ops:switch xmlns:ops=\"http://www.idpf.org/2007/ops\"><ops:case required-namespace=\"urn:x\">a+b"
            "</ops:case><ops:default><p>a plus b<br>now</p></ops:default></ops:switch>"),
        "a plus b\\\nnow", {}, Path::Html },
    { "an epub prefix bound to another namespace makes no switch", Import::Book,
        XHTML_DOCTYPE_PAGE("<!DOCTYPE html>",
            "<epub:switch xmlns:epub=\"http://example.org/not-ops\"><epub:case><p>one</p></epub:case>"
            "<epub:default><p>two</p></epub:default></epub:switch>"),
        "one\n\ntwo", {}, Path::XmlAndHtml },
    // A page that names its encoding only in a meta element is read in it, the label meaning what it
    // means to a browser, whichever way the page is parsed.
    { "a GBK page named only by its meta", Import::Book,
        XHTML_META_PAGE("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"/>",
            "<p>\xD1\xA7\xCF\xB0\xD3\xA2\xD3\xEF</p>"),
        "\u5B66\u4E60\u82F1\u8BED", {}, Path::XmlAndHtml },
    { "a windows-1252 page named only by its meta charset", Import::Book,
        XHTML_META_PAGE("<meta charset=\"ISO-8859-1\"/>",
            "<p>\x93Yes,\x94 it\x92s done\x85 \x80"
            "5</p>"),
        "\u201CYes,\u201D it\u2019s done\u2026 \u20AC"
        "5",
        {}, Path::XmlAndHtml },
    { "a Big5 page named only by its meta, not well formed", Import::Book,
        XHTML_META_PAGE("<meta charset=big5>", "<p>\xA7\x41\xA6\x6E<br>\xC6\xDE\xC6\xDF</p>"),
        "\u4F60\u597D\\\n\u3003\u4EDD", {}, Path::Html },
    // A page's encoding is found where a browser finds it: a web page's XML declaration (first for a
    // page sent as XHTML, after the metas for one sent as HTML), a meta further on than the prescan
    // reads (the page then read again in it), a meta after one whose label names nothing.
    { "a Shift_JIS page named by its XML declaration", Import::Both,
        XHTML_PAGE("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>",
            "<p>\x93\xFA\x96\x7B\x8C\xEA\x82\xF0\x8A\x77\x82\xD4</p>"),
        "\u65E5\u672C\u8A9E\u3092\u5B66\u3076", {}, Path::XmlAndHtml, "application/xhtml+xml" },
    { "an EUC-KR page named by its XML declaration, sent as HTML", Import::Both,
        XHTML_PAGE("<?xml version=\"1.0\" encoding=\"EUC-KR\"?>", "<p>\xC7\xD1\xB1\xB9\xBE\xEE \xB0\xF8\xBA\xCE</p>"),
        "\uD55C\uAD6D\uC5B4 \uACF5\uBD80", {}, Path::XmlAndHtml },
    { "a Big5 page whose meta follows a long style", Import::Both,
        XHTML_META_PAGE(STYLE_PAST_PRESCAN "<meta charset=\"big5\"/>", "<p>\xBE\xC7\xB2\xDF\xAD\x5E\xBB\x79</p>"),
        "\u5B78\u7FD2\u82F1\u8A9E", {}, Path::XmlAndHtml },
    { "a GBK page whose meta follows a long style", Import::Both,
        XHTML_META_PAGE(STYLE_PAST_PRESCAN "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\"/>",
            "<p>\xD1\xA7\xCF\xB0\xD3\xA2\xD3\xEF</p>"),
        "\u5B66\u4E60\u82F1\u8BED", {}, Path::XmlAndHtml },
    { "a windows-1252 page whose meta follows a long style", Import::Both,
        XHTML_META_PAGE(STYLE_PAST_PRESCAN "<meta charset=\"windows-1252\"/>",
            "<p>\x80"
            "5 \x96 \x93that\x92s all\x94</p>"),
        "\u20AC"
        "5 \u2013 \u201Cthat\u2019s all\u201D",
        {}, Path::XmlAndHtml },
    { "a meta in a script is no meta", Import::Both,
        XHTML_META_PAGE(STYLE_PAST_PRESCAN "<script>var m = '<meta charset=\"big5\">';</script><meta charset=\"gbk\"/>",
            "<p>\xD1\xA7\xCF\xB0</p>"),
        "\u5B66\u4E60", {}, Path::Html },
    { "a meta charset naming no encoding hides not the next", Import::Both,
        XHTML_META_PAGE("<meta charset=\"bogus\" http-equiv=\"content-type\" content=\"text/html; "
                        "charset=windows-1251\"/>",
            "<p>\xCF\xF0\xE8\xE2\xE5\xF2</p>"),
        "\u041F\u0440\u0438\u0432\u0435\u0442", {}, Path::XmlAndHtml },
    // Shift_JIS and EUC-KR read as the standard reads them: an ASCII byte after a lead byte it cannot
    // go with is read again.
    { "Shift_JIS keeps the letter after a stray lead byte", Import::Both,
        XHTML_PAGE("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>",
            "<p>Price \x82"
            "A12</p>"),
        "Price \uFFFD"
        "A12",
        {}, Path::XmlAndHtml, "application/xhtml+xml" },
    { "EUC-KR keeps the letter after a stray lead byte", Import::Both,
        XHTML_PAGE("<?xml version=\"1.0\" encoding=\"euc-kr\"?>",
            "<p>Price \xC9"
            "A12</p>"),
        "Price \uFFFD"
        "A12",
        {}, Path::XmlAndHtml, "application/xhtml+xml" },
    // A page that names no encoding is guessed as a browser guesses it, Japanese and Korean among the
    // encodings it weighs.
    { "an unlabelled Shift_JIS page", Import::Web,
        "<html><body><p>"
        "\x8E\x84\x82\xCD\x96\x88\x93\xFA\x93\xFA\x96\x7B\x8C\xEA\x82\xF0\x95\xD7\x8B\xAD\x82\xB5\x82\xC4"
        "\x82\xA2\x82\xDC\x82\xB7\x81\x42</p></body></html>",
        "\u79C1\u306F\u6BCE\u65E5\u65E5\u672C\u8A9E\u3092\u52C9\u5F37\u3057\u3066\u3044\u307E\u3059\u3002", {},
        Path::Html },
    { "an unlabelled EUC-JP page", Import::Web,
        "<html><body><p>"
        "\xBB\xE4\xA4\xCF\xCB\xE8\xC6\xFC\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xF2\xCA\xD9\xB6\xAF\xA4\xB7\xA4\xC6"
        "\xA4\xA4\xA4\xDE\xA4\xB9\xA1\xA3</p></body></html>",
        "\u79C1\u306F\u6BCE\u65E5\u65E5\u672C\u8A9E\u3092\u52C9\u5F37\u3057\u3066\u3044\u307E\u3059\u3002", {},
        Path::Html },
    { "an unlabelled EUC-KR page", Import::Web,
        "<html><body><p>\xC0\xFA\xB4\xC2 \xB8\xC5\xC0\xCF \xC7\xD1\xB1\xB9\xBE\xEE\xB8\xA6 "
        "\xB0\xF8\xBA\xCE\xC7\xD5\xB4\xCF"
        "\xB4\xD9.</p></body></html>",
        "\uC800\uB294 \uB9E4\uC77C \uD55C\uAD6D\uC5B4\uB97C \uACF5\uBD80\uD569\uB2C8\uB2E4.", {}, Path::Html },
    { "an unlabelled GBK page", Import::Web,
        "<html><body><p>\xCE\xD2\xC3\xBF\xCC\xEC\xB6\xBC\xD4\xDA\xD1\xA7\xCF\xB0\xD3\xA2\xD3\xEF\xA1\xA3</p></body></"
        "html>",
        "\u6211\u6BCF\u5929\u90FD\u5728\u5B66\u4E60\u82F1\u8BED\u3002", {}, Path::Html },
    // What a page hides stays hidden: its hidden attribute (unless its style gives it a display of
    // its own), display: none in its style, and the words under visibility: hidden, which an
    // element inside can make visible again.
    { "the hidden attribute and display none", Import::Both,
        "<p hidden>Secret</p><div hidden style=\"display:block\">Kept</div>"
        "<p>Shown <span style=\"color: red; DISPLAY: None !important; display: inline\">not</span>here</p>",
        "Kept\n\nShown here" },
    { "visibility hidden, and visible again inside", Import::Both,
        "<p>One <span style=\"visibility:hidden\">gone <b style=\"visibility: visible\">back</b></span> two</p>"
        "<p style=\"visibility: hidden\"><img src=\"https://example.com/p.png\" alt=\"P\">x</p>",
        "One **back** two" },
    // Found by the fuzz target: an item the page hides is no item, and is not counted; what the page
    // hides around the element written hides it too.
    { "a hidden item", Import::Book, "<ol><li>a</li><li hidden=\"until-found\">b</li><li>c</li></ol>", "1. a\n2. c" },
    { "a hidden item on the web", Import::Web, "<ul><li>a</li><li style=\"display: none\">b</li><li>c</li></ul>",
        "- a\n- c" },
    { "a hidden body", Import::Book, "<body style=\"display:none\"><p>x</p></body>", "" },
    { "an EPUB navigation document's hidden navigations", Import::Book,
        XHTML_DOCTYPE_PAGE("<!DOCTYPE html>",
            "<nav epub:type=\"toc\" id=\"toc\"><h1>Contents</h1><ol><li><a href=\"c1.xhtml\">One</a></li></ol></nav>"
            "<nav epub:type=\"landmarks\" hidden=\"\"><h2>Guide</h2><ol><li><a epub:type=\"bodymatter\" "
            "href=\"c1.xhtml\">Start</a></li></ol></nav><nav epub:type=\"page-list\" hidden=\"hidden\"><h2>Pages</h2>"
            "<ol><li><a href=\"c1.xhtml#p1\">1</a></li><li><a href=\"c1.xhtml#p2\">2</a></li></ol></nav>"),
        "# Contents\n\n1. [One](c1.xhtml)", {}, Path::XmlAndHtml },
    // SVG's texts are laid out apart, and the words of a span placed on a line of its own apart from
    // those before it; spans placed along one line (a word kerned) are one word.
    { "SVG texts and their lines", Import::Book,
        "<div><svg viewBox=\"0 0 99 99\"><text x=\"0\" y=\"10\">First label</text><text x=\"0\" y=\"30\">Second "
        "label</text><text x=\"0\" y=\"50\"><tspan x=\"0\" dy=\"1.2em\">Line one</tspan><tspan x=\"0\" "
        "dy=\"1.2em\">Line two</tspan></text><text transform=\"matrix(1 0 0 1 5 5)\"><tspan x=\"0\" "
        "y=\"0\">Kern</tspan><tspan x=\"30.5\" y=\"0\">ed</tspan><tspan x=\"0\" y=\"20\">below</tspan></text>"
        "</svg></div>",
        "First label\n\nSecond label\n\nLine one Line two\n\nKerned below" },
    // A picture's address is read without the white space around it, as a browser reads it.
    { "a picture whose address ends in a space", Import::Book, "<p><img src=\" p.png \n\" alt=\"A\">a</p>",
        "![A](p.png)a" },
    // Control characters and noncharacters are no text, whichever way the page is parsed: a C1
    // control is nothing, as a browser shows it, each other one a replacement character.
    { "control characters and noncharacters", Import::Book,
        XHTML_PAGE("<?xml version=\"1.0\" encoding=\"utf-8\"?>",
            "<p>a\xC2\x93"
            "b \xEF\xB7\x90"
            "c\xEF\xBF\xBE \x01"
            "d</p>"),
        "ab \uFFFDc\uFFFD \uFFFDd", {}, Path::XmlAndHtml },
    // A page turned into UTF-8 from windows-1252 the wrong way holds its quotes as C1 controls.
    { "C1 controls show as nothing", Import::Both, "<p>It\u0092s \u0093done\u0094 <b>n\u0085ow</b></p>",
        "Its done **now**" },
    { "C1 controls in a page's bytes", Import::Both, "<html><body><p>It\xC2\x92s done\xC2\x85</p></body></html>",
        "Its done", {}, Path::Html },
    // Entities the page declares in its doctype are read as an XML reader reads them, whichever way
    // the page is parsed; nothing is fetched from outside the book.
    { "an entity the page declares", Import::Book,
        XHTML_DOCTYPE_PAGE(XHTML11_WITH("<!ENTITY pub \"Harbour Press\">"), "<p>Published by &pub;.</p>"),
        "Published by Harbour Press.", {}, Path::XmlAndHtml },
    { "an entity the page declares, the page not well formed", Import::Book,
        XHTML_DOCTYPE_PAGE(XHTML11_WITH("<!ENTITY pub \"Harbour Press\">"), "<p>By &pub;<br>now</p>"),
        "By Harbour Press\\\nnow", {}, Path::Html },
    { "an entity holding markup", Import::Book,
        XHTML_DOCTYPE_PAGE(XHTML11_WITH("<!ENTITY sig \"<em>Yours truly</em>, the editor\">"), "<p>&sig;</p>"),
        "*Yours truly*, the editor", {}, Path::XmlAndHtml },
    { "an entity holding markup, the page not well formed", Import::Book,
        XHTML_DOCTYPE_PAGE(XHTML11_WITH("<!ENTITY sig \"<em>Yours truly</em>\">"), "<p>&sig;<br>x</p>"),
        "*Yours truly*\\\nx", {}, Path::Html },
    { "entities in entities and in attributes", Import::Book,
        XHTML_DOCTYPE_PAGE(XHTML11_WITH("<!ENTITY % p \"x\"><!ENTITY pub 'Harbour &amp; Sons'>\n"
                                        "<!ENTITY full \"&pub; Press&#33;\"><!-- a > b -->"),
            "<p><img src=\"p.png\" alt=\"&full;\"/> &full;</p>"),
        "![Harbour & Sons Press!](p.png) Harbour & Sons Press!", {}, Path::XmlAndHtml },
    { "an entity from outside the book", Import::Book,
        XHTML_DOCTYPE_PAGE(XHTML11_WITH("<!ENTITY ext SYSTEM \"file:///etc/hostname\">"), "<p>a&ext;b</p>"), "ab", {},
        Path::XmlAndHtml },
    // A mark right after another is kept where markdown reads both as meant.
    { "emphasis right after strong punctuation", Import::Both, "<p><strong>\\</strong><em>nnn</em></p>",
        "**\\\\**_nnn_" },
    { "emphasis right after a strong word", Import::Both, "<p><strong>foo</strong><em>bar</em> baz</p>",
        "**foo**_bar_ baz" },
    { "strong right after an emphasised word", Import::Both, "<p><em>foo</em><strong>bar</strong>s</p>",
        "_foo_**bar**s" },
    { "emphasis inside a word right after strong", Import::Both, "<p><b>a</b><i>b</i>c</p>", "__a__*b*c" },
    // Marks side by side again and again: "_" and "*" take turns, so no two meet (the italics went).
    { "strong and emphasis side by side again and again", Import::Both,
        "<p><b>x</b><i>y</i><b>x</b><i>y</i><b>x</b></p>", "**x**_y_**x**_y_**x**" },
    { "emphasis and strong side by side again before a letter", Import::Both,
        "<p><i>x</i><b>y</b><i>x</i><b>y</b>z</p>", "_x_**y**_x_**y**z" },
    { "a manual's escape and option in a page", Import::Book,
        XHTML_PAGE("<?xml version=\"1.0\"?>",
            "<p>Use <strong>\\</strong><em>nnn</em> or <a href=\"#o\"><code>-o[=file]</code></a>.</p>"),
        "Use **\\\\**_nnn_ or [`-o[=file]`](#o).", {}, Path::XmlAndHtml },
    // Where neither mark can be written with "_", the later one still goes.
    { "marks meeting inside a word", Import::Both, "<p>x<b>a</b><i>b</i>c</p>", "x**a**bc" },
    // Code and italics as a browser shows them: teletype, keys and samples are code; a citation, a
    // variable and a term being defined are italic.
    { "code and italic elements", Import::Both,
        "<p>Press <kbd>Ctrl</kbd>, type <tt>ls</tt>, read <samp>ok</samp>: <cite>Dune</cite>, <var>x</var>, a "
        "<dfn>term</dfn>.</p>",
        "Press `Ctrl`, type `ls`, read `ok`: *Dune*, *x*, a *term*." },
    // A stray control in a page is no reason to refuse it: a browser shows the page, and the control
    // as nothing.
    { "a vertical tab in the title, a backspace in the text", Import::Web,
        "<html><head><title>Tab\x0B"
        "bed</title><meta name=\"description\" content=\"a\x08"
        "b\"></head><body><p>Words\x0B"
        "joined and\x08 apart</p></body></html>",
        "Wordsjoined and apart", {}, Path::Html },
    // Found by the fuzz target: a short page with a few of them is read too.
    { "a short page of a few controls", Import::Web,
        "<p>a\x0B"
        "b\x0B"
        "c\x08"
        "d</p>",
        "abcd", {}, Path::Html },
    { "a control in a page sent as XHTML", Import::Web,
        XHTML_PAGE("<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<p>one\x1F two</p>"), "one two", {}, Path::Html,
        "application/xhtml+xml" },
    // Plain text is its text as written: its paragraphs parted by blank lines, each of its lines a
    // line, markdown's syntax escaped; a paragraph laid out by its spaces (code, an indented poem) is
    // a code block.
    { "a plain text answer", Import::Web,
        "#include <stdio.h>\n\nint main(void)\n{\n    return a<b && c>d;\n}\n\n"
        "* not a list\n_under_ and snake_case\n1. not a list\n# not a heading\n\n\n"
        "A poem, line one,\nline *two*  \n\n"
        "   an indented first line\nand the next",
        "\\#include \\<stdio.h>\n\n```\nint main(void)\n{\n    return a<b && c>d;\n}\n```\n\n"
        "\\* not a list\\\n\\_under\\_ and snake_case\\\n1\\. not a list\\\n\\# not a heading\n\n"
        "A poem, line one,\\\nline \\*two\\*\n\n"
        "an indented first line\\\nand the next",
        { "#include <stdio.h>", "int main(void)", "{", "    return a<b && c>d;", "}", "* not a list",
            "_under_ and snake_case", "1. not a list", "# not a heading", "A poem, line one,", "line *two*",
            "an indented first line", "and the next" },
        Path::Html, "text/plain; charset=utf-8" },
    { "plain text with a link, a formula's dollars and a table's bars", Import::Web,
        "See https://example.org/a_b*c for $5 | $6.\r\nA [note] &amp; <b>bold</b>", nullptr,
        { "See https://example.org/a_b*c for $5 | $6.", "A [note] &amp; <b>bold</b>" }, Path::Html, "text/plain" },
    { "plain text in windows-1252 by its answer", Import::Web, "It\x92s \x93quoted\x94", "It\u2019s \u201Cquoted\u201D",
        {}, Path::Html, "text/plain; charset=windows-1252" },
    // Found by the fuzz target: the view breaks a run too long to lay out unbroken where it shows
    // it, and the words stay as written.
    { "plain text with a run too long to lay out unbroken", Import::Web, "\t| " TEN_ADDRESSES TEN_ADDRESSES "&lt;x",
        nullptr, {}, Path::Html, "text/plain" },
    { "plain text whose controls show as nothing", Import::Web,
        "A page of text\n" HEADER_OF_TEXT "and a bell\x07 past its header", nullptr, {}, Path::Html, "text/plain" },
    // Code in a link's words stays code, brackets and all.
    { "code with brackets in a link", Import::Book, "<p>x <a href=\"#x\"><code>a[0]</code></a> y</p>",
        "x [`a[0]`](#x) y" },
};

#undef XHTML_PAGE
#undef XHTML_DOCTYPE_PAGE
#undef XHTML_META_PAGE
#undef XHTML11_WITH
#undef STYLE_RULE
#undef STYLE_PAST_PRESCAN
#undef TEXT_LINE
#undef TEN_ADDRESSES
#undef HEADER_OF_TEXT

std::vector<std::string> stdLines(const QStringList& lines)
{
    std::vector<std::string> out;
    for (const QString& line : lines) {
        out.push_back(line.toStdString());
    }
    return out;
}

// The ways a row's page is read: (import, path) pairs.
std::vector<std::pair<Import, page_words::PagePath>> pageReadings(const PageCase& c)
{
    using page_words::PagePath;
    std::vector<std::pair<Import, PagePath>> readings;
    if (c.path != Path::Text) {
        if (c.import != Import::Web) {
            if (c.path != Path::Html) {
                readings.push_back({ Import::Book, PagePath::Xml });
            }
            if (c.path != Path::Xml) {
                readings.push_back({ Import::Book, PagePath::Html });
            }
        }
        if (c.import != Import::Book) {
            readings.push_back({ Import::Web, PagePath::Html });
        }
        return readings;
    }
    for (const Import import : { Import::Book, Import::Web }) {
        if (c.import != (import == Import::Book ? Import::Web : Import::Book)) {
            readings.push_back({ import, PagePath::Html });
        }
    }
    return readings;
}

} // namespace

TEST(ConvertedPages, EachImportWritesThePageAsTheReaderShowsIt)
{
    for (const PageCase& c : kPageCases) {
        for (const auto& [import, path] : pageReadings(c)) {
            const bool book = import == Import::Book;
            const char* reading = !book             ? (c.path == Path::Text ? "web" : "web, from its bytes")
                : c.path == Path::Text              ? "book"
                : path == page_words::PagePath::Xml ? "book, as XML"
                                                    : "book, by the HTML parser";
            page_words::Check check;
            try {
                check = c.path == Path::Text ? (book ? page_words::checkBook(QString::fromUtf8(c.html))
                                                     : page_words::checkWeb(QString::fromUtf8(c.html)))
                    : book                   ? page_words::checkBookPage(QByteArray(c.html), path)
                                             : page_words::checkWebPage(QByteArray(c.html), c.contentType);
            } catch (const std::exception& failure) {
                ADD_FAILURE() << c.name << " (" << reading << "): " << failure.what();
                continue;
            }
            const std::string markdown = check.markdown.toStdString();
            if (check.difference) {
                ADD_FAILURE() << c.name << " (" << reading
                              << "): " << page_words::describe(*check.difference).toStdString()
                              << "\nmarkdown: " << markdown;
            }
            if (c.markdown) {
                EXPECT_EQ(markdown, c.markdown) << c.name << " (" << reading << ")";
            }
            if (!c.lines.isEmpty()) {
                EXPECT_EQ(stdLines(page_words::readerLines(check.markdown, !book)), stdLines(c.lines))
                    << c.name << " (" << reading << ")\nmarkdown: " << markdown;
            }
        }
    }
}
