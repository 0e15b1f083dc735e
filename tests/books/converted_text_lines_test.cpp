// What a reader sees of converted pages: the book converter's and the web writer's markdown rendered
// by the application's renderer, compared line by line with what the page shows. Code and addresses
// are often paragraphs with <br> between their lines; their lines must stay lines, and text that
// reads as markdown syntax must show as it is written.
#include "core/html/html_document.h"
#include "features/books/data/book_page_converter.h"
#include "features/books/data/web_markdown_writer.h"
#include "shared/markdown/markdown_renderer.h"
#include "shared/markdown/markdown_text.h"

#include "support/utf8.h"

#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrine;

namespace {

struct LinesCase {
    const char* name;
    const char* html;
    // The text the rendered page shows, line by line (a paragraph, an item and a line after a break
    // each make a line of their own).
    QStringList lines;
};

const LinesCase kLineCases[] = {
    { "a shell session", "<p class=\"code\">$ cp image.iso ${USBSTICK}<br/>$ sync</p>",
        { "$ cp image.iso ${USBSTICK}", "$ sync" } },
    { "an empty line between breaks", "<p>[Unit]<br/>Description=x<br/><br/>[Service]<br/>ExecStart=/bin/true</p>",
        { "[Unit]", "Description=x", "", "[Service]", "ExecStart=/bin/true" } },
    { "a root prompt", "<p class=\"code\"># mkfs.ext4 ${PARTITION}<br/># mount /dev/sdb1 /mnt</p>",
        { "# mkfs.ext4 ${PARTITION}", "# mount /dev/sdb1 /mnt" } },
    { "line starts that are syntax",
        "<p>&gt; quoted<br/>- dash<br/>+ plus<br/>* star<br/>1. one<br/>2) two<br/>```<br/>~~~<br/>| a |<br/>"
        "Title<br/>===<br/>---</p>",
        { "> quoted", "- dash", "+ plus", "* star", "1. one", "2) two", "```", "~~~", "| a |", "Title",
            "===", "---" } },
    { "a paragraph that starts like a heading", "<p># not a heading</p>", { "# not a heading" } },
    { "a number that starts a paragraph", "<p>2024. A year</p>", { "2024. A year" } },
    { "a line break in the source text", "<p>foo\n# bar</p>", { "foo # bar" } },
    { "breaks at the ends of a paragraph", "<p><br/>a<br/></p><p>b</p>", { "a", "b" } },
    { "breaks in a division", "<div>line1<br/><br/>line2</div>", { "line1", "", "line2" } },
    { "bold before a word", "<p><b>Note:</b>text</p>", { "Note:text" } },
    { "strong before Chinese", "<p><strong>注意：</strong>请先备份</p>", { "注意：请先备份" } },
    { "italic after a word", "<p>a<i>\"quoted\"</i></p>", { "a\"quoted\"" } },
    { "a mark of punctuation only", "<p>a<b>:</b>b</p>", { "a:b" } },
    { "an empty mark", "<p>a<b></b>b</p>", { "ab" } },
    { "inline syntax in text",
        "<p>a *b* _c_ `d` [e](f) &lt;http://g.example&gt; ~h~ $i$ \\j &amp;amp; |k| snake_case</p>",
        { "a *b* _c_ `d` [e](f) <http://g.example> ~h~ $i$ \\j &amp; |k| snake_case" } },
    { "syntax inside marks and links", "<p><b>*x*</b> <a href=\"https://l.example/\">[y]</a> <code>a`b</code></p>",
        { "*x* [y] a`b" } },
    { "a link to a name with a space", "<p>see <a href=\"https://l.example/my file.html\">the file</a></p>",
        { "see the file" } },
    { "a link with an unbalanced parenthesis", "<p><a href=\"https://l.example/a)b\">x</a> y</p>", { "x y" } },
    { "a picture whose name has a space", "<p><img src=\"my pic.png\" alt=\"A\"/></p>", { "A" } },
    { "a heading that ends in a hash", "<h2>Issue #</h2><h3>C#</h3>", { "Issue #", "C#" } },
    { "lines in a list item", "<ul><li># one<br/>- two</li><li>1. three</li></ul>", { "# one", "- two", "1. three" } },
    { "lines in an ordered list", "<ol><li>$ a<br/><br/>$ b</li></ol>", { "$ a", "", "$ b" } },
};

// Quotations: the book converter writes every line of the quotation's text, the web writer its text.
const LinesCase kQuoteCases[] = {
    { "lines in a quotation", "<blockquote><p>&gt; a<br/># b</p></blockquote>", { "> a", "# b" } },
    { "syntax in a quotation", "<blockquote>- x *y*</blockquote>", { "- x *y*" } },
    { "paragraphs in a quotation", "<blockquote><p>each he</p><p>time</p></blockquote>", { "each he", "time" } },
    { "a list and text in a quotation", "<blockquote><ul><li>a</li><li>b</li></ul>after</blockquote>",
        { "a", "b", "after" } },
    { "a break at a paragraph's end in a quotation", "<blockquote><p>a<br/></p><p>b</p></blockquote>", { "a", "b" } },
    { "a script in a quotation", "<blockquote>a <script>x=1</script><style>p{}</style>b</blockquote>", { "a b" } },
};

const LinesCase kBookQuoteCases[] = {
    { "an empty line in a quotation", "<blockquote>a<br/><br/>b<br/></blockquote>", { "a", "", "b" } },
};

std::vector<std::string> lines(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& line : list) {
        out.push_back(line.toStdString());
    }
    return out;
}

// Blocks of a web page among its text: each on lines of its own, none taken into a list before it.
const LinesCase kWebBlockCases[] = {
    { "a list among text", "<div>intro<ul><li>a</li><li>b</li></ul>after</div>", { "intro", "a", "b", "after" } },
    { "a paragraph after a list", "<ul><li>a</li></ul><p>b</p>", { "a", "b" } },
    { "a heading after text", "<div>text<h2>T</h2></div>", { "text", "T" } },
    { "code after text", "<div>run<pre>make</pre></div>", { "run", "make" } },
    { "a table",
        "<table><tr><th>Word</th><th>Meaning</th></tr><tr><td>two</td><td>so little</td></tr></table><p>end</p>",
        { "Word Meaning", "two so little", "end" } },
    { "a table after text, with an empty row",
        "<div>Intro:<table><tr><td>a</td><td>b</td></tr><tr><td></td></tr><tr><td>c</td></tr></table>after</div>",
        { "Intro:", "a b", "c", "after" } },
};

// The page's text as the renderer shows it, one entry per line; with formulas or without (the book
// reader), the same.
std::vector<std::string> renderedLines(const QString& markdown, bool math)
{
    MarkdownOptions options;
    options.math = math;
    options.highlightCode = false;
    QTextDocument document;
    MarkdownRenderer(options).renderDocument(document, markdown);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QStringList shown = markdownSelectionText(cursor).split(u'\n');
    // A frame (a quotation's) has an empty block of the document before it.
    while (!shown.isEmpty() && shown.front().isEmpty()) {
        shown.removeFirst();
    }
    return lines(shown);
}

QString bookMarkdown(const char* html)
{
    return BookPageConverter::convert(QString::fromUtf8(html));
}

QString webMarkdown(const char* html)
{
    HtmlDocument document = HtmlDocument::parse(s("<html><body>") + QString::fromUtf8(html) + s("</body></html>"));
    WebMarkdownWriter writer(QUrl(s("https://news.example/a/story.html")), document.sourceBytes());
    writer.walkNode(*document.body());
    return writer.take().trimmed();
}

template <size_t N> void expectLines(const LinesCase (&cases)[N], QString (*convert)(const char*))
{
    for (const LinesCase& c : cases) {
        const QString markdown = convert(c.html);
        for (const bool math : { true, false }) {
            EXPECT_EQ(renderedLines(markdown, math), lines(c.lines))
                << c.name << (math ? " (with formulas)" : "") << "\nmarkdown: " << markdown.toStdString();
        }
    }
}

} // namespace

TEST(ConvertedTextLines, BookChaptersShowTheirLinesAsWritten)
{
    expectLines(kLineCases, &bookMarkdown);
    expectLines(kQuoteCases, &bookMarkdown);
    expectLines(kBookQuoteCases, &bookMarkdown);
}

TEST(ConvertedTextLines, WebArticlesShowTheirLinesAsWritten)
{
    expectLines(kLineCases, &webMarkdown);
    expectLines(kQuoteCases, &webMarkdown);
    expectLines(kWebBlockCases, &webMarkdown);
}

// A break is written as a hard break (a backslash at the line's end) and nothing else: the chapter
// file keeps one line of the page per line.
TEST(ConvertedTextLines, ABreakIsOneLineOfTheChapterFile)
{
    EXPECT_EQ(bookMarkdown("<p>a<br/>b<br/><br/>c</p>"), s("a\\\nb\\\n\\\nc"));
    EXPECT_EQ(webMarkdown("<p>a<br/>b<br/><br/>c</p>"), s("a\\\nb\\\n\\\nc"));
}
