// The words of an imported page: what a browser shows on the page is what the reader shows after the
// book converter or the web writer turned it into markdown and the application's renderer rendered
// it, word for word and in order (tests/support/page_words). Where the structure matters too (code
// keeps its lines, a nested list is nested), a row names the lines the reader shows or the markdown.
#include "support/page_words.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

using namespace kestrine;

namespace {

enum class Converters { Both, Book, Web };

struct WordsCase {
    const char* name;
    Converters converters;
    const char* html;
    // The lines the reader shows, when they matter; none: only the words.
    QStringList lines = {};
    // The markdown, when it matters; none: only the words.
    const char* markdown = nullptr;
};

const WordsCase kWordsCases[] = {
    // A <br> inside a mark, a heading or a link is a line break of it, not nothing.
    { "a break in emphasis", Converters::Both, "<p><em>Shall I compare thee<br/>to a summer day?</em></p>",
        { "Shall I compare thee", "to a summer day?" } },
    { "a break in a heading", Converters::Both, "<h1>Chapter 1<br/>The Beginning</h1>", { "Chapter 1 The Beginning" } },
    { "a break in a link", Converters::Both, "<p><a href=\"https://home.example/\">Home<br/>Page</a></p>",
        { "Home", "Page" } },
    // Blocks without white space between them.
    { "table cells", Converters::Both, "<table><tr><td>apple</td><td>banana</td></tr></table>" },
    { "a definition list", Converters::Both, "<dl><dt>term</dt><dd>meaning</dd></dl>" },
    { "paragraphs in an item", Converters::Both, "<ul><li><p>alpha</p><p>beta</p></li></ul>" },
    { "divisions", Converters::Both, "<div>first line</div><div>second line</div>" },
    { "sections", Converters::Both, "<section>first</section><section>second</section>" },
    { "small headings", Converters::Both, "<h5>five</h5><h6>six</h6><p>text</p>" },
    // A nested list is a nested list, its words written once.
    { "a nested list", Converters::Both, "<ul><li>a<ul><li>b</li></ul></li></ul>", {}, "- a\n  - b" },
    { "three levels", Converters::Book,
        "<ol><li>one<ol><li>two<ol><li>three</li></ol></li></ol></li><li>four</li></ol>", {},
        "1. one\n   1. two\n      1. three\n2. four" },
    { "three levels on the web", Converters::Web,
        "<ol><li>one<ol><li>two<ol><li>three</li></ol></li></ol></li><li>four</li></ol>", {},
        "- one\n  - two\n    - three\n- four" },
    { "a contents page", Converters::Book,
        "<nav><ol><li><a href=\"c1.xhtml\">One</a><ol><li><a href=\"c1.xhtml#s1\">One.1</a></li>"
        "<li><a href=\"c1.xhtml#s2\">One.2</a></li></ol></li><li><a href=\"c2.xhtml\">Two</a></li></ol></nav>" },
    // Text that markdown would read as syntax next to a link.
    { "an exclamation before a link", Converters::Both, "<p>Wow!<a href=\"https://click.example/\">Click here</a></p>",
        { "Wow!Click here" } },
    { "an address in angle brackets", Converters::Both,
        "<p>published at &lt;<a href=\"https://www.w3.org/TR/2011/CR/\">https://www.w3.org/TR/2011/CR/</a>&gt;.</p>",
        { "published at <https://www.w3.org/TR/2011/CR/>." } },
    // A link whose address cannot be used keeps its words; the import goes on.
    { "an empty address", Converters::Web, "<p>See <a href=\"\">the docs</a> now</p>" },
    { "an address that is no address", Converters::Web, "<p>See <a href=\"foo):\">the docs</a> now</p>" },
    { "an address of no known scheme", Converters::Web,
        "<p>See <a href=\"made-up-scheme://foo,bar\">the docs</a> now</p>" },
    // Code inside a list item or a quotation is a code block with its lines.
    { "code in an item", Converters::Both, "<ol><li>Run:<pre><code>make\nmake install</code></pre></li></ol>",
        { "Run:", "make", "make install" } },
    { "code in a quotation", Converters::Both, "<blockquote><p>Run:</p><pre>make\n  make install</pre></blockquote>",
        { "Run:", "make", "  make install" } },
    // A backslash right after "scheme://" would show.
    { "a star after a scheme", Converters::Both, "<p>Allow https://*.example.com and http://[::1]:8080/ here</p>" },
    // A blank line inside an element's text ends no paragraph.
    { "a blank line in a link", Converters::Both, "<p><a href=\"https://docs.example/\">the\n\n  docs</a></p>" },
    { "a blank line in a mark in a cell", Converters::Both,
        "<table><tr><td><em>one\n\n    two</em></td></tr></table>" },
    // A no-break space at a line's start hides no syntax.
    { "a heading after a no-break space", Converters::Both, "<p>&nbsp;# not a heading</p>" },
    { "a number after a no-break space", Converters::Both, "<p>&nbsp;1. x</p>" },
    { "a quote after a no-break space", Converters::Both, "<p>&nbsp;&gt; x</p>" },
    { "numbers before no-break spaces", Converters::Both, "<p>1.&nbsp;&nbsp;Intro</p><p>2024.&nbsp;&nbsp;A year</p>" },
    // Pieces written together.
    { "code spans side by side", Converters::Both, "<p><code>foo</code><code>()</code></p>" },
    { "a link and the rest of its word", Converters::Both, "<div><a href=\"https://cat.example/\">cat</a>s</div>" },
    { "a marked quote sign", Converters::Both, "<p><b>&gt;</b>quoted</p>" },
    // Found by the fuzz target: markdown reads no code span whose fence is longer than 32 backticks.
    { "code with a long run of backticks", Converters::Both,
        "<p><code>````````````````````````````````` x</code> y</p>" },
    // Code paragraphs keep their lines and the spaces that start them.
    { "a code paragraph with no-break spaces", Converters::Both,
        "<p class=\"code\">live/<br/>&nbsp;&nbsp;config/<br/>&nbsp;&nbsp;&nbsp;&nbsp;hooks/</p>",
        { "live/", "  config/", "    hooks/" } },
    { "a code paragraph with spaces", Converters::Both,
        "<p class=\"code\">\nlive/<br/>\n  config/<br/>\n    hooks/\n</p>", { "live/", "  config/", "    hooks/" } },
};

std::vector<std::string> stdLines(const QStringList& lines)
{
    std::vector<std::string> out;
    for (const QString& line : lines) {
        out.push_back(line.toStdString());
    }
    return out;
}

} // namespace

TEST(ConvertedWords, ThePageShowsItsWordsAfterConversion)
{
    for (const WordsCase& c : kWordsCases) {
        const QString html = QString::fromUtf8(c.html);
        for (const bool book : { true, false }) {
            if (c.converters == (book ? Converters::Web : Converters::Book)) {
                continue;
            }
            const char* converter = book ? "book" : "web";
            page_words::Check check;
            try {
                check = book ? page_words::checkBook(html) : page_words::checkWeb(html);
            } catch (const std::exception& failure) {
                ADD_FAILURE() << c.name << " (" << converter << "): " << failure.what();
                continue;
            }
            const std::string markdown = check.markdown.toStdString();
            if (check.difference) {
                ADD_FAILURE() << c.name << " (" << converter
                              << "): " << page_words::describe(*check.difference).toStdString()
                              << "\nmarkdown: " << markdown;
            }
            if (!c.lines.isEmpty()) {
                EXPECT_EQ(stdLines(page_words::readerLines(check.markdown, !book)), stdLines(c.lines))
                    << c.name << " (" << converter << ")\nmarkdown: " << markdown;
            }
            if (c.markdown) {
                EXPECT_EQ(markdown, c.markdown) << c.name << " (" << converter << ")";
            }
        }
    }
}
