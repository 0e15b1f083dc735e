// What a page writes grows at most linearly with the page, whatever it nests: a small page cannot
// become a large chapter or note. Each row is a shape whose lines would each carry the marks of
// every container around them (lists, quotations) though a byte or two of the page made the line;
// past the page's allowance of marks the containers give up their marks, never the words.
#include "core/html/html_document.h"
#include "core/html/markdown_writer/html_markdown_writer.h"
#include "core/text/text_work.h"
#include "features/books/data/book_page_converter.h"
#include "features/books/data/web_article_extractor.h"
#include "features/books/data/web_markdown_writer.h"
#include "support/page_words.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// Four bytes of markdown for each byte of the page, and a little more for a small one.
constexpr qint64 kGrowthPerByte = 4;
constexpr qint64 kGrowthBase = 64 * 1024;

QString growthNested(const char* open, const char* close, int depth, const QString& inside)
{
    return QString::fromUtf8(open).repeated(depth) + inside + QString::fromUtf8(close).repeated(depth);
}

struct GrowthCase {
    const char* name;
    bool web;
    QString (*page)(int lines);
};

const GrowthCase kGrowthCases[] = {
    { "code in 16 quotations", false,
        [](int lines) {
            return growthNested(
                "<blockquote>", "</blockquote>", 16, "<pre>" + QStringLiteral("x\n").repeated(lines) + "</pre>");
        } },
    { "blank code lines in 16 quotations", false,
        [](int lines) {
            return growthNested(
                "<blockquote>", "</blockquote>", 16, "<pre>a" + QStringLiteral("\n").repeated(lines) + "b</pre>");
        } },
    { "code in 16 numbered lists", false,
        [](int lines) {
            return growthNested(
                "<ol><li>", "</li></ol>", 16, "<pre>" + QStringLiteral("x\n").repeated(lines) + "</pre>");
        } },
    { "breaks in 16 quotations", false,
        [](int lines) {
            return growthNested(
                "<blockquote>", "</blockquote>", 16, "<p>" + QStringLiteral("x<br>").repeated(lines) + "y</p>");
        } },
    { "paragraphs in 16 quotations", false,
        [](int lines) {
            return growthNested("<blockquote>", "</blockquote>", 16, QStringLiteral("<p>x</p>").repeated(lines));
        } },
    { "items in 16 lists", false,
        [](int lines) {
            return growthNested(
                "<ul><li>", "</li></ul>", 15, "<ul>" + QStringLiteral("<li>x</li>").repeated(lines) + "</ul>");
        } },
    { "rows of a table in 16 quotations", false,
        [](int lines) {
            return growthNested("<blockquote>", "</blockquote>", 16,
                "<table>" + QStringLiteral("<tr><td>x</td></tr>").repeated(lines) + "</table>");
        } },
    { "a code paragraph in 16 lists", false,
        [](int lines) {
            return growthNested(
                "<ul><li>", "</li></ul>", 16, "<p class=\"code\">" + QStringLiteral("x<br>").repeated(lines) + "</p>");
        } },
    { "lines of text in 16 quotations", true,
        [](int lines) {
            return growthNested(
                "<blockquote>", "</blockquote>", 16, "<p>" + QStringLiteral("x\n").repeated(lines) + "y</p>");
        } },
    { "code in 16 lists of the web", true,
        [](int lines) {
            return growthNested(
                "<ul><li>", "</li></ul>", 16, "<pre>" + QStringLiteral("x\n").repeated(lines) + "</pre>");
        } },
};

const QUrl kGrowthBase_ { QStringLiteral("https://news.example/world/2026/story.html") };

// The page as the import writes it: the book's through its reading of an EPUB page, the web's as
// it writes a downloaded page; the work of either counted into `work` when given.
QString growthConvert(bool web, const QString& page, TextWork* work = nullptr)
{
    if (!web) {
        return BookPageConverter::convert(page, work);
    }
    HtmlDocument document = HtmlDocument::parse(page);
    return WebArticleExtractor::htmlToMarkdown(document.body(), kGrowthBase_, document.sourceBytes(), work);
}

QString growthMarkdown(const GrowthCase& c, const QString& html)
{
    return growthConvert(c.web, QStringLiteral("<html><body>") + html + QStringLiteral("</body></html>"));
}

} // namespace

TEST(MarkdownGrowth, APageWritesAFewBytesForEachOfItsOwnAndKeepsItsWords)
{
    for (const GrowthCase& c : kGrowthCases) {
        SCOPED_TRACE(c.name);
        const QString html = c.page(20000);
        const qint64 pageBytes
            = (QStringLiteral("<html><body>") + html + QStringLiteral("</body></html>")).toUtf8().size();
        QString markdown;
        try {
            markdown = growthMarkdown(c, html);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "no markdown: " << e.what();
            continue;
        }
        const qint64 written = markdown.toUtf8().size();
        EXPECT_LE(written, kGrowthPerByte * pageBytes + kGrowthBase) << written << " bytes of " << pageBytes;
        // The words stay where the containers gave up their marks.
        const QString smaller = QStringLiteral("<html><body>") + c.page(3000) + QStringLiteral("</body></html>");
        const page_words::Check check = c.web ? page_words::checkWeb(smaller) : page_words::checkBook(smaller);
        EXPECT_FALSE(check.difference) << (check.difference ? page_words::describe(*check.difference).toStdString()
                                                            : "");
    }
}

// Markdown a writer makes of its own (a link's address resolved against a long page address) counts
// against the page's bound as it is made: a page past it fails rather than become a large note.
TEST(MarkdownGrowth, APagePastItsBoundFailsAsItIsWritten)
{
    const QUrl base(QStringLiteral("https://news.example/") + QString(4000, u'p'));
    const QString page = QStringLiteral("<html><body><p>") + QStringLiteral("<a href=\"#\">w</a> ").repeated(1000)
        + QStringLiteral("</p></body></html>");
    HtmlDocument document = HtmlDocument::parse(page);
    EXPECT_THROW(WebArticleExtractor::htmlToMarkdown(document.body(), base, document.sourceBytes()),
        HtmlMarkdownWriter::TooLarge);
    // It fails as the bound is passed, not once the whole paragraph and its links are gathered (the
    // links of a paragraph are written with it): the bound comes at about a fiftieth of these links,
    // and the writer has done a small part of the work the paragraph takes whole (the search for the
    // article, over the whole page, comes before either).
    const QString many = QStringLiteral("<html><body><p>") + QStringLiteral("<a href=\"#\">w</a> ").repeated(8000)
        + QStringLiteral("</p></body></html>");
    HtmlDocument searched = HtmlDocument::parse(many);
    TextWork search;
    WebArticleExtractor::findArticleRoot(*searched.body(), &search);
    HtmlDocument refused = HtmlDocument::parse(many);
    TextWork refusedWork;
    EXPECT_THROW(WebArticleExtractor::htmlToMarkdown(refused.body(), base, refused.sourceBytes(), &refusedWork),
        HtmlMarkdownWriter::TooLarge);
    HtmlDocument whole = HtmlDocument::parse(many);
    TextWork wholeWork;
    WebArticleExtractor::htmlToMarkdown(whole.body(), kGrowthBase_, whole.sourceBytes(), &wholeWork);
    const size_t refusedWriting = refusedWork.steps() - search.steps();
    const size_t wholeWriting = wholeWork.steps() - search.steps();
    EXPECT_LT(refusedWriting, wholeWriting / 20)
        << refusedWriting << " steps of writing before the refusal against " << wholeWriting << " for all";
    // Within it, the same links are written.
    const QString few = QStringLiteral("<html><body><p>") + QStringLiteral("<a href=\"#\">w</a> ").repeated(5)
        + QStringLiteral("</p></body></html>");
    HtmlDocument small = HtmlDocument::parse(few);
    EXPECT_EQ(WebArticleExtractor::htmlToMarkdown(small.body(), base, small.sourceBytes()).count(base.toString()), 5);
}

// A page whose markdown stays within its bound is written, however much of it is links: the parser
// copies a link left open into each heading after it, here 2851 links to the page's own address in
// one paragraph (a mark holds the headings), 128 297 characters against a bound of 294 088. Each
// link's markdown counted twice (as made and with its address in angle brackets) and again while
// its paragraph was written, and the page was refused.
TEST(MarkdownGrowth, APageWithinItsBoundIsWritten)
{
    const QString page = QStringLiteral("<html><body><div><b><li><a href=\"x.html\"><li>")
        + QStringLiteral("<h2>x</h2>").repeated(2851) + QStringLiteral("</body></html>");
    for (const bool web : { false, true }) {
        SCOPED_TRACE(web ? "web" : "book");
        const qsizetype bound = HtmlMarkdownWriter::outputBound(page.toUtf8().size());
        QString markdown;
        ASSERT_NO_THROW(markdown = growthConvert(web, page));
        EXPECT_LE(markdown.size(), bound);
        EXPECT_EQ(markdown.count(QStringLiteral("](")), 2851);
    }
}

// Shapes whose writing once took the square of their size: the writer's work (the nodes it walks,
// the marks it settles) stays a few steps for each byte of the page, on either import's way.
TEST(MarkdownGrowth, APageIsWrittenInAFewStepsForEachOfItsBytes)
{
    struct WorkCase {
        const char* name;
        QString part;
    };
    const WorkCase cases[] = {
        // Each "_" mark that did not stand had the marks settled again from the paragraph's start:
        // 5.6 s for 160 KB of these.
        { "strong and emphasis side by side", QStringLiteral("<b>x</b><i>y</i>") },
        { "side by side before a letter", QStringLiteral("<b>x</b><i>y</i>z") },
        { "emphasis and strong side by side", QStringLiteral("<em>x</em><strong>y</strong>") },
        { "side by side in a word", QStringLiteral("a<b>x</b><i>y</i>b ") },
        { "side by side around punctuation", QStringLiteral("<b>x.</b><i>,y</i>") },
    };
    constexpr size_t kStepsPerByte = 16;
    for (const WorkCase& c : cases) {
        for (const bool web : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (web ? " (web)" : " (book)"));
            const QString page
                = QStringLiteral("<html><body><p>") + c.part.repeated(1000) + QStringLiteral("</p></body></html>");
            const size_t bytes = size_t(page.toUtf8().size());
            TextWork work;
            growthConvert(web, page, &work);
            EXPECT_LE(work.steps(), kStepsPerByte * bytes) << work.steps() << " steps for " << bytes << " bytes";
        }
    }
}

namespace {

// A page's body whose part is repeated `times` times.
struct GrowingPage {
    const char* name;
    QString (*body)(int times);
    // How often the part is repeated at the smaller size.
    int times;

    QString at(int scale) const
    {
        return QStringLiteral("<html><body>") + body(times * scale) + QStringLiteral("</body></html>");
    }
};

// The work at four times the size stays below six times the work at the size (and a little more), as
// the fuzz target holds its pages to.
void expectFourTimesTheWork(size_t small, size_t large)
{
    EXPECT_LE(double(large), 6.0 * double(small) + 4096) << large << " steps against " << small;
}

} // namespace

// The work of either import on a page four times as large stays below six times the work on the page.
// The web import takes one block of the page for the article and may take another at four times the
// size (a block's score grows with its text): its work is the search over the whole page and the
// writing of the block it took, so a page whose article was a small block at the size and is a large
// one at four times the size grows as the page does.
TEST(MarkdownGrowth, FourTimesThePageTakesAboutFourTimesTheWork)
{
    const GrowingPage cases[] = {
        // The article at the size: the item of code lines (the paragraph lies in no block that can
        // be the article); at four times the size, whose item is followed down to a block of too
        // little text, the whole page: 16 times the steps while only the block taken was counted.
        { "a paragraph of marks beside an item of code lines",
            [](int times) {
                return "<p>" + QStringLiteral("<b>x<br></b><i> y</i>").repeated(times)
                    + "</p><li><b><li><p class=\"code\">" + QStringLiteral("x<br>").repeated(times)
                    + "</p></li></b></li>";
            },
            1200 },
    };
    for (const GrowingPage& c : cases) {
        for (const bool web : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (web ? " (web)" : " (book)"));
            const auto steps = [&](int scale) {
                TextWork work;
                growthConvert(web, c.at(scale), &work);
                return work.steps();
            };
            expectFourTimesTheWork(steps(1), steps(4));
        }
    }
}

// Where the block the web import takes changes with the size, its search for the article and its
// writing of the page are each held to the same growth, each on the same thing at both sizes. The
// whole import need not be: the block it takes at four times the size may cost more steps a byte
// than the one it took at the size, each linearly.
TEST(MarkdownGrowth, TheWebImportsSearchAndWritingGrowWithThePage)
{
    const GrowingPage cases[] = {
        // At the size the article is the cell, whose marks in a bold link cannot meet (38 steps a
        // part); at four times the size, whose cell scores past the descent's threshold, the
        // paragraph, whose marks meet and are settled (158 steps a part): 12 times the work.
        { "a paragraph of marks in a bold link in a table cell",
            [](int times) {
                return "<table><tr><td><a href=\"x.html\"><b><p>" + QStringLiteral("<i>x</i><b>y</b>z").repeated(times)
                    + "</p></b></a></td></tr></table>";
            },
            3696 },
    };
    for (const GrowingPage& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parts = [&](int scale) {
            HtmlDocument searched = HtmlDocument::parse(c.at(scale));
            TextWork search;
            WebArticleExtractor::findArticleRoot(*searched.body(), &search);
            HtmlDocument written = HtmlDocument::parse(c.at(scale));
            TextWork writing;
            WebMarkdownWriter writer(kGrowthBase_, written.sourceBytes(), &writing);
            writer.walkNode(*written.body());
            return std::make_pair(search.steps(), writing.steps());
        };
        const auto [smallSearch, smallWriting] = parts(1);
        const auto [largeSearch, largeWriting] = parts(4);
        expectFourTimesTheWork(smallSearch, largeSearch);
        expectFourTimesTheWork(smallWriting, largeWriting);
    }
}

// A stop asked of an import ends the writing of a page within the page, on either import's way.
TEST(MarkdownGrowth, AStopEndsTheWritingWithinThePage)
{
    const QString page = QStringLiteral("<html><body>") + QStringLiteral("<p><b>x</b> <i>y</i></p>").repeated(20000)
        + QStringLiteral("</body></html>");
    for (const bool web : { false, true }) {
        SCOPED_TRACE(web ? "web" : "book");
        TextWork whole;
        growthConvert(web, page, &whole);
        StopFlag stop;
        stop.set();
        TextWork stopped(&stop);
        EXPECT_THROW(growthConvert(web, page, &stopped), TextWork::Stopped);
        EXPECT_LT(stopped.steps(), whole.steps() / 2);
    }
}
