// The two ways a page is read: an XHTML page as XML, and any page (or an XHTML page that is not well
// formed) by the HTML parser; and what a parse does when the memory runs out.
#include "core/html/html_arena.h"
#include "core/html/html_document.h"

#include "support/html_tree_text.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace kestrine;

namespace {

// The address space this process has mapped, in bytes.
size_t pathsMappedBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            return size_t(std::stol(line.substr(7))) * 1024;
        }
    }
    return 0;
}

// An XHTML page around a body.
QByteArray pathsPage(const char* body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                      "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">\n"
                      "<head>\n<title>T</title>\n</head>\n<body>\n")
        + body + "\n</body>\n</html>\n";
}

// Parses the page with room for a little more than what is mapped now, and ends the process: 0
// when the parse failed with std::bad_alloc, 3 when it did not fail, 4 when it failed otherwise.
[[noreturn]] void pathsParseWithLittleRoom(const QByteArray& page)
{
    const rlimit limit { pathsMappedBytes() + (size_t(32) << 20), RLIM_INFINITY };
    setrlimit(RLIMIT_AS, &limit);
    try {
        HtmlDocument::parseUtf8(page);
        std::_Exit(3);
    } catch (const std::bad_alloc&) {
        std::_Exit(0);
    } catch (...) {
        std::_Exit(4);
    }
}

} // namespace

// The parser's memory comes from its arena; when the system has none left for it, the page fails
// as a page too large (std::bad_alloc from our own frames), and the program goes on.
TEST(HtmlDocumentMemory, RunningOutOfMemoryInsideTheParserFailsThePageAndTheProgramGoesOn)
{
    if (kHtmlUnderAsan) {
        GTEST_SKIP() << "AddressSanitizer maps its own shadow memory: no room is left to bound";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each paragraph costs the parser far more than its bytes: 1.6 MB of them need some 80 MB.
    const QByteArray page = QByteArray("<p class=\"a\"><b>x</b> y</p>").repeated(60000);
    EXPECT_EXIT(pathsParseWithLittleRoom(page), testing::ExitedWithCode(0), "");
}

// Well-formed pages the XML way reads into the very tree the HTML parser builds, XHTML's meaning
// taken on both ways (an element closed in its start tag is empty, CDATA is text).
TEST(XhtmlPaths, AWellFormedPageIsReadAsXmlIntoTheTreeTheHtmlParserBuilds)
{
    struct Case {
        const char* name;
        QByteArray page;
    };
    const Case cases[] = {
        { "paragraphs, marks, links", pathsPage("<p>One <em>two</em> <a href=\"b.xhtml#c\">three</a>.</p>") },
        { "line breaks", pathsPage("<p>a<br/>b<br />c<br></br>d</p>") },
        { "an empty anchor and division", pathsPage("<p><a id=\"p1\"/>text <span/>more</p><div/><p>after</p>") },
        { "references in text and attributes",
            pathsPage("<p title=\"&amp;&nbsp;&#160;&eacute;&notit;\">&lt;a&gt; &nbsp;&#146;&#x2019;&eacute;&notit; "
                      "&#0; &#128; &quot;&apos;</p>") },
        { "CDATA is text", pathsPage("<p>a<![CDATA[b<c&d]]>e</p><pre><![CDATA[\nx < y]]></pre>") },
        // Found by the fuzz target: a carriage return and a line feed with a section between them
        // are two line ends, as the page's line ends are read before its sections.
        { "carriage returns by CDATA",
            pathsPage("x\r<![CDATA[]]>\ny<p>a<![CDATA[b\r]]>\nc<![CDATA[\r\nd\r\r]]>\r\r<![CDATA[e]]></p>") },
        { "pre drops the line break it starts with",
            pathsPage("<pre>\ncode\n  line</pre><pre>&#10;x</pre><pre>\n</pre>") },
        { "a table gets its tbody",
            pathsPage("<table>\n<tr><td>a</td><th>b</th></tr>\n<tr><td>c</td></tr>\n</table>") },
        { "a table's head and body",
            pathsPage("<table><caption>c</caption><colgroup><col/><col/></colgroup><thead><tr><th>h</th></tr></thead>"
                      "<tbody><tr><td>d</td></tr></tbody></table>") },
        { "columns without their group", pathsPage("<table><col/><col/><tr><td>a</td></tr></table>") },
        { "SVG cover",
            pathsPage("<div><svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                      "version=\"1.1\" viewBox=\"0 0 600 800\" preserveAspectRatio=\"xMidYMid meet\"><image "
                      "width=\"600\" height=\"800\" xlink:href=\"../images/cover.jpg\"/><clipPath/><foreignObject>"
                      "<p>x</p></foreignObject><text><![CDATA[a<b]]></text></svg></div>") },
        { "MathML",
            pathsPage("<p><math xmlns=\"http://www.w3.org/1998/Math/MathML\" definitionURL=\"u\"><mi "
                      "xml:lang=\"en\">x</mi><mo>=</mo><mn>1</mn><mi><b>b</b></mi></math></p>") },
        { "names in upper case and with prefixes",
            pathsPage("<DIV CLASS=\"a\"><epub:switch><epub:case>x</epub:case></epub:switch><P>y</P></DIV>") },
        { "an attribute written twice keeps the first", pathsPage("<p class=\"a\" CLASS=\"b\">x</p>") },
        { "lists and definitions",
            pathsPage("<ul><li><p>a</p><ul><li>b</li></ul></li><li>c</li></ul><dl><dt>t</dt><dd><p>d</p></dd></dl>") },
        { "a link in a table cell in a link",
            pathsPage("<a href=\"x\"><table><tr><td><a href=\"y\">z</a></td></tr></table></a>") },
        { "raw text",
            pathsPage("<style>a &amp; b <!-- c --></style><script>var a = '&lt;';</script><xmp>&amp;</xmp>") },
        { "comments", pathsPage("<!-- a --><p>x<!--b-->y</p><!---->") },
        { "ruby", pathsPage("<p><ruby>漢<rp>(</rp><rt>kan</rt><rp>)</rp></ruby></p>") },
        { "no head, white space after the body",
            QByteArray("<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<!-- c -->\n<body><p>x</p>\n</body>\n \n"
                       "</html>\n<!-- after -->\n") },
        { "no white space at all", QByteArray("<html><head/><body><p>x</p></body></html>") },
        { "a byte order mark",
            QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?><html><head><title>t</title></head>"
                       "<body><p>x</p></body></html>") },
        { "carriage returns", QByteArray("<html><body>\r\n<p title=\"a\r\nb\">x\ry\r\n</p></body></html>") },
        // Controls and noncharacters are U+FFFD wherever they stand; a form feed is white space.
        { "controls and noncharacters",
            pathsPage("<p title=\"a\x01\xC2\x80\">\x0B\x1F\x7F\xC2\x9F\xC2\xA0\xEF\xB7\x90\xEF\xB7\xAF\xEF\xB7\xB0"
                      "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD\xF0\x9F\xBF\xBE\xF4\x8F\xBF\xBF\xF0\x9F\x98\x80\x0C</p>"
                      "<!--\xC2\x85--><script>\x01</script><title>\xC2\x85</title><![CDATA[\x7F]]>") },
    };
    for (const Case& c : cases) {
        const std::optional<HtmlDocument> xml = HtmlDocument::parseXhtmlAsXml(c.page);
        ASSERT_TRUE(xml) << c.name;
        EXPECT_EQ(test::htmlTreeText(xml->root()).toStdString(),
            test::htmlTreeText(HtmlDocument::parseXhtmlAsHtml(c.page).root()).toStdString())
            << c.name;
    }
}

// Pages the XML way declines: not well formed, or nested where HTML's tree builder would nest them
// otherwise. They are read by the HTML parser.
// A page the XML parser could not read to its end (cut short, or an end tag that closes another
// element) is left to the HTML parser: read as XML, what the XML parser had read before it stopped
// would stand for the page, and its last words would be lost.
TEST(XhtmlPaths, APageCutShortOrMisclosedIsNotReadAsXml)
{
    const struct {
        const char* name;
        QByteArray page;
    } cases[] = {
        { "a mismatched end tag", pathsPage("<p>one</p><p>two</q><p>three</p>") },
        { "an end tag of nothing open", pathsPage("<p>one</p></div><p>three</p>") },
        { "cut short in a paragraph",
            pathsPage("<p>one</p>").left(pathsPage("<p>one</p>").indexOf("</p>")) + "<p>three" },
        { "cut short in a tag", QByteArray("<html><body><p>one</p><p>three</p><p") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(HtmlDocument::parseXhtmlAsXml(c.page));
        const HtmlDocument document = HtmlDocument::parseXhtml(c.page);
        ASSERT_NE(document.body(), nullptr);
        EXPECT_TRUE(document.body()->textContent().contains(QStringLiteral("three")))
            << document.body()->textContent().toStdString();
    }
}

TEST(XhtmlPaths, APageHtmlWouldNestOtherwiseIsLeftToTheHtmlParser)
{
    const char* const bodies[] = {
        "<p>a<br>b</p>",
        "<p>a &nbsp b</p>",
        "<p>a & b</p>",
        "<p>a<div>b</div>c</p>",
        "<p><span><ul><li>x</li></ul></span></p>",
        "<ul><li>a<div><li>b</li></div></li></ul>",
        "<a href=\"x\">a<a href=\"y\">b</a></a>",
        "<table><td>x</td></table>",
        "<table><p>x</p></table>",
        "<table>text<tr><td>x</td></tr></table>",
        "<tr><td>x</td></tr>",
        "<h1>a<h2>b</h2></h1>",
        "<p><table><tr><td>x</td></tr></table></p>",
        "<select><option>a</option></select>",
        "<svg><p>x</p></svg>",
        "<p>x<?php echo 1; ?></p>",
        "<p><!-->x</p>",
        "<p><br>x</br></p>",
        "<script>if (a &lt; b) {}<![CDATA[</script>]]></script>",
        "<p><_x>y</_x></p>",
        // Found by the fuzz target: tables inside formatting elements, after which the HTML way left
        // out the last <em>.
        "<b><i><p class=\"code\"></p><em title=\"&nbsp;&notit;&#146;\"><b><i title=\"&nbsp;&notit;&#146;\"><table>"
        "<thead><tr><th></th><th></th></tr></thead><tbody><tr></tr></tbody></table></i></b></em></i>"
        "<em title=\"&nbsp;&notit;&#146;\"><b><em><EM class=\"x\" CLASS=\"y\"><em class=\"x\" CLASS=\"y\">"
        "<table><tr></tr></table></em></EM></em></b></em></b><em class=\"x\" CLASS=\"y\"><em class=\"x\" "
        "CLASS=\"y\"><i><code xml:lang=\"en\" epub:type=\"note\"><em><i><em class=\"x\" CLASS=\"y\"></em></i>"
        "</em></code></i></em></em>",
    };
    // Past the bounds: nested deeper than HtmlDocument::kMaxDepth, more attributes than kMaxAttributes.
    std::string deep;
    for (int i = 0; i < HtmlDocument::kMaxDepth + 10; ++i) {
        deep.insert(0, "<div>").append("</div>");
    }
    std::string attributes = "<p";
    for (int i = 0; i <= HtmlDocument::kMaxAttributes; ++i) {
        attributes += " a" + std::to_string(i) + "=\"v\"";
    }
    attributes += ">x</p>";
    std::vector<const char*> all(std::begin(bodies), std::end(bodies));
    all.push_back(deep.c_str());
    all.push_back(attributes.c_str());
    for (const char* body : all) {
        const QByteArray page = pathsPage(body);
        EXPECT_FALSE(HtmlDocument::parseXhtmlAsXml(page)) << body;
        EXPECT_EQ(test::htmlTreeText(HtmlDocument::parseXhtml(page).root()).toStdString(),
            test::htmlTreeText(HtmlDocument::parseXhtmlAsHtml(page).root()).toStdString())
            << body;
    }
}
