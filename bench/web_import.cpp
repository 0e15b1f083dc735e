// How long the local web-page import takes once the page is downloaded: the page parsed, its title
// read, its article found and written as markdown, the very calls the import hands its worker
// (importWebPageLocally; the fetch before and the saved note after are left out). Three generated
// pages, each an article among what real pages carry around one: inline scripts and styles, a
// navigation bar with a search form, a sidebar of link widgets, share buttons, comments full of
// links and a footer. A typical page of about 100 KB and a long one of about 2 MB (6 000 blocks)
// hold the article in an <article> element, which the selector pass finds; the same long page with
// the article in a plain <div> makes the import strip the noise and score every block. The article
// holds what the converter must escape or mend: lines after a <br/> that start with "#", ">", "-",
// "1." or "```", bold before punctuation, markdown's own characters in the text, links (relative,
// with queries, with parentheses), pictures, lists, quotations, <pre> code and tables.
//
// The floor is the same page parsed into an HtmlDocument and nothing more: the import parses it
// too, so the ratio tells what finding the article and writing it add, and a slower machine slows
// both. Both in turns on the same page, this thread's processor time (all the work is on the
// calling thread), medians. A linear import keeps the same small multiple of the parse at every
// size; the long pages are twenty times the typical one, so a cost growing with the square of the
// page would grow twenty times faster than the parse between them. The goal: each page below 3
// times its parse (on the machine that set it, 8 cores shared with builds: the typical page 1.15 to
// 1.17, 7 to 11 ms; the long one 1.22 to 1.26 and scored 1.34 to 1.46, 140 to 255 ms against 112
// to 191 ms).
//
// Growth: five pages that once cost the square of their size, each at a size and at four times it,
// in turns: a page without <article> with 5 000 and 20 000 noise elements side by side (once stripped
// one by one, each a search and an erase in the body's children), and a paragraph with 10 000 and
// 40 000 comments between its words (each comment once looked for "--!>" to the end of the page), a
// word of 5 000 and 20 000 web addresses run together with an "@" in it (each once looked at to the
// word's end and escaped one insertion at a time), 5 000 and 20 000 line breaks at the end of a
// bold word (each once moved to the front of the breaks after the mark), and 20 000 and 80 000
// lines of text in 16 quotations (each line once carried the marks of all 16: what it wrote, not its
// time, grew past the page), and 10 000 and 40 000 bold and italic words side by side in one
// paragraph (each mark of "_" that did not stand once had the paragraph's marks settled again from
// its start: 5.6 s for 160 KB).
// And the page's bytes read in their encoding (decodeWebPage) when nothing names it, 10 000 and
// 40 000 paragraphs of characters each double-byte encoding reads, after a long style: the sniffer
// looks for a meta over the whole page, the guess reads its first 64 KiB in each of them.
// A linear import takes about four times as long at four times the size, a quadratic one sixteen.
// The heap keeps the memory it took (mallopt), so that both sizes find it alike. Goal: below 6
// times, the medians of this thread's processor time. Run the Release build:
// build-release/bench/bench_web_import
#include "bench_cpu_time.h"
#include "bench_prose.h"
#include "bench_stats.h"
#include "core/html/html_document.h"
#include "features/books/data/web_article_extractor.h"
#include "features/books/data/web_page_fetcher.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <iterator>
#include <malloc.h>
#include <optional>
#include <utility>
#include <vector>

using namespace kestrine;
using kestrine::bench::median;
using kestrine::bench::threadCpuMs;

namespace {

constexpr double kWebBenchGoal = 3;
const QString kWebBenchAddress = QStringLiteral("https://www.example.com/blog/2024/reading-well.html");
const QString kWebBenchTitle = QStringLiteral("Reading well in a second language");
const QString kWebBenchLastWords = QStringLiteral("Thanks for reading to the end.");

// One block of the article; eight kinds in turn, each with something the converter must get right.
QString webBenchBlock(QRandomGenerator& random, int i)
{
    const auto words = [&random](int count) { return bench::benchProse(random, count); };
    switch (i % 8) {
    case 0: // bold that markdown could not close before its colon, bold before a full stop
        return QStringLiteral("<p><strong>Note:</strong>%1 <b>%2</b>. See <a href=\"/wiki/Reading?topic=%3&amp;"
                              "page=2\">the guide</a>, %4.</p>\n")
            .arg(words(20), words(2), QString::number(i), words(25));
    case 1: // lines that would read as blocks of markdown after each break
        return QStringLiteral("<p>%1<br/># not a heading %2<br/>&gt; not a quotation<br/>- not an item<br/>1. not "
                              "a list<br/>```not a fence<br/>%3</p>\n")
            .arg(words(18), words(4), words(18));
    case 2: // markdown's characters as text
        return QStringLiteral("<p>%1 <em>%2</em> costs $5 * 2_000 [sic] | <code>a[i] * b_c</code> &amp;copy; "
                              "&lt;https://example.org&gt; snake_case _edge_ %3</p>\n")
            .arg(words(22), words(3), words(22));
    case 3:
        return QStringLiteral("<%1><li><a href=\"https://en.wiktionary.org/wiki/%2\">%2</a> %3</li><li><b>%4</b>: %5"
                              "</li><li>1. %6</li></%1>\n")
            .arg(i % 16 == 3 ? QStringLiteral("ul") : QStringLiteral("ol"), words(1), words(12), words(2), words(12),
                words(10));
    case 4:
        return QStringLiteral("<blockquote><p>%1</p><p>%2<br/>- %3<br/># %4</p></blockquote>\n")
            .arg(words(25), words(10), words(6), words(6));
    case 5: // a picture beside the text and a link whose address holds parentheses
        return QStringLiteral("<p><img src=\"../images/figure%1.jpg\" alt=\"Figure %1 [map]\"/> %2 <a href=\"https://"
                              "en.wikipedia.org/wiki/Reading_(process)\">reading</a> %3.</p>\n")
            .arg(QString::number(i), words(20), words(20));
    case 6:
        return QStringLiteral("<pre><code>```\nint main() {\n    return a &lt; b &amp;&amp; c; // %1\n}\n# %2\n```"
                              "</code></pre>\n")
            .arg(words(6), words(4));
    default:
        return QStringLiteral("<table><thead><tr><th>Word</th><th>Meaning</th></tr></thead><tbody><tr><td>%1</td>"
                              "<td>%2</td></tr><tr><td>%3</td><td>*%4*</td></tr></tbody></table>\n")
            .arg(words(1), words(8), words(1), words(8));
    }
}

QString webBenchLinks(const QString& path, int count)
{
    QString list = QStringLiteral("<ul>");
    for (int i = 0; i < count; ++i) {
        list += QStringLiteral("<li><a href=\"/%1/%2\">%1 %2</a></li>").arg(path).arg(i);
    }
    return list + QStringLiteral("</ul>");
}

QString webBenchComment(QRandomGenerator& random, int i)
{
    return QStringLiteral("<div class=\"comment\" id=\"comment-%1\"><img class=\"avatar\" src=\"/avatars/%1.png\" "
                          "alt=\"\"/><a class=\"author\" href=\"/users/%1\">reader %1</a> <a href=\"#comment-%1\">3 "
                          "days ago</a><p>%2 <a href=\"https://example.org/%1\">this</a> and <a href=\"/wiki/%1\">"
                          "that</a> %3</p><div class=\"comment-tools\"><button>Reply</button><a href=\"/report/%1\">"
                          "Report</a></div></div>\n")
        .arg(QString::number(i), bench::benchProse(random, 12), bench::benchProse(random, 8));
}

// The page: the noise of a blog around an article of `blocks` blocks, with `comments` comments.
QString webBenchPage(int blocks, int comments, bool articleElement)
{
    QRandomGenerator random(2024);
    QString page = QStringLiteral("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>%1</title>"
                                  "<meta property=\"og:title\" content=\"%1\"><style>")
                       .arg(kWebBenchTitle);
    for (int i = 0; i < 150; ++i) {
        page += QStringLiteral(".block-%1 > a:hover { color: #%1a; margin: 0 %1px; }\n").arg(i);
    }
    page += QStringLiteral("</style><script>window.__STATE__ = [");
    for (int i = 0; i < 300; ++i) {
        page += QStringLiteral("{\"id\":%1,\"slug\":\"<p>post-%1</p>\",\"tags\":[\"a\",\"b\"]},").arg(i);
    }
    page
        += QStringLiteral("];</script></head>\n<body class=\"blog\"><header class=\"site-header\"><nav class=\"menu\">")
        + webBenchLinks(QStringLiteral("section"), 40)
        + QStringLiteral("</nav><form class=\"search\"><input type=\"search\" name=\"q\"/><button>Search</button>"
                         "</form></header>\n<div class=\"layout\"><aside class=\"sidebar\">");
    for (int w = 0; w < 6; ++w) {
        page += QStringLiteral("<div class=\"widget\"><h4>Popular %1</h4>").arg(w)
            + webBenchLinks(QStringLiteral("popular%1").arg(w), 15) + QStringLiteral("</div>");
    }
    page += articleElement ? QStringLiteral("</aside>\n<article class=\"post\">")
                           : QStringLiteral("</aside>\n<div class=\"post-content\" id=\"main-text\">");
    page += QStringLiteral("<h1>%1</h1>\n").arg(kWebBenchTitle);
    for (int i = 0; i < blocks; ++i) {
        if (i % 40 == 0) {
            page += QStringLiteral("<h2>Lesson %1: reading C#</h2><div class=\"share-tools\"><button>Share</button>"
                                   "<a href=\"https://twitter.com/share?u=%2\">Tweet</a><svg viewBox=\"0 0 24 24\">"
                                   "<path d=\"M12 2L2 22h20z\"/></svg></div>\n")
                        .arg(QString::number(i / 40 + 1), kWebBenchAddress);
        }
        page += webBenchBlock(random, i);
    }
    page += QStringLiteral("<p>%1</p>").arg(kWebBenchLastWords)
        + (articleElement ? QStringLiteral("</article>\n") : QStringLiteral("</div>\n"));
    page += QStringLiteral("<div class=\"comment-list\" id=\"comments\"><h3>%1 comments</h3>\n").arg(comments);
    for (int i = 0; i < comments; ++i) {
        page += webBenchComment(random, i);
    }
    page += QStringLiteral("</div></div>\n<footer>") + webBenchLinks(QStringLiteral("about"), 30)
        + QStringLiteral("<p>&copy; 2024 Example</p></footer><script>(function(){var t=[];for(var i=0;i<9;i++)"
                         "{t.push(i)}})();</script></body></html>\n");
    return page;
}

// What importWebPageLocally hands its worker once the page is fetched.
struct WebBenchImport {
    std::optional<QString> title;
    QString markdown;
};

WebBenchImport webBenchImport(const QString& html)
{
    HtmlDocument document = HtmlDocument::parse(html);
    WebBenchImport extraction;
    extraction.title = WebArticleExtractor::extractTitle(document);
    extraction.markdown
        = WebArticleExtractor::htmlToMarkdown(document.body(), QUrl(kWebBenchAddress), document.sourceBytes());
    return extraction;
}

qsizetype webBenchParse(const QString& html)
{
    const HtmlDocument document = HtmlDocument::parse(html);
    return qsizetype(document.root().children().size());
}

struct WebBenchCase {
    const char* name;
    QString html;
    int runs;
    double importMs = 0;
    double parseMs = 0;
};

// The import and its floor on the same page, in turns; false when the import missed the article.
bool webBenchInTurns(WebBenchCase& page)
{
    const WebBenchImport once = webBenchImport(page.html);
    const QString& markdown = once.markdown;
    if (once.title != kWebBenchTitle || !markdown.contains(kWebBenchLastWords)
        || !markdown.contains(QLatin1String("\\# not a heading")) || markdown.contains(QLatin1String("reader 1"))) {
        std::printf("%s: the import missed the article\n", page.name);
        return false;
    }
    std::vector<double> imports;
    std::vector<double> parses;
    qsizetype sink = 0;
    for (int i = 0; i < page.runs; ++i) {
        double start = threadCpuMs();
        sink += webBenchImport(page.html).markdown.size();
        imports.push_back(threadCpuMs() - start);
        start = threadCpuMs();
        sink += webBenchParse(page.html);
        parses.push_back(threadCpuMs() - start);
    }
    if (sink < 0) {
        std::printf("%lld\n", static_cast<long long>(sink));
    }
    page.importMs = median(imports);
    page.parseMs = median(parses);
    std::printf("%s: %lld KB of HTML, %lld KB of markdown\n", page.name,
        static_cast<long long>(page.html.toUtf8().size() / 1024), static_cast<long long>(markdown.size() / 1024));
    return true;
}

// Shapes whose import once cost the square of their size, each at a size and at four times it: a
// linear import takes about four times as long, a quadratic one sixteen.
constexpr double kWebGrowthGoal = 6;
constexpr int kWebGrowthRuns = 7;

struct WebGrowthCase {
    const char* name;
    QString small;
    QString large;
    // Words the import must keep from the larger page.
    QString lastWords;
};

QString webBenchRepeated(const QString& piece, int count)
{
    QString out;
    for (int i = 0; i < count; ++i) {
        out += piece.arg(i);
    }
    return out;
}

// A page without <article>, its noise side by side around the text: stripped, all of it, before the
// blocks are scored.
QString webBenchNoisePage(int count)
{
    return QStringLiteral("<html><head><title>Noise</title></head><body><div class=\"post-content\"><p>%1</p></div>")
               .arg(kWebBenchLastWords)
        + webBenchRepeated(QStringLiteral("<script>var s%1 = 1;</script><style>.c%1 { }</style>\n"), count / 2)
        + QStringLiteral("</body></html>");
}

// One paragraph with a comment between each two words, as script-rendered pages write them.
QString webBenchCommentsPage(int count)
{
    return QStringLiteral("<html><head><title>Comments</title></head><body><article><p>")
        + webBenchRepeated(QStringLiteral("word%1 <!-- --> "), count) + kWebBenchLastWords
        + QStringLiteral("</p></article></body></html>");
}

// One word of web addresses run together, an "@" in its middle (the addresses before it are
// escaped, those after it remembered) and a bold word right after it (which escapes those too).
QString webBenchAddressesPage(int count)
{
    return QStringLiteral("<html><head><title>Addresses</title></head><body><article><p>")
        + QStringLiteral("www.").repeated(count / 2) + u'@' + QStringLiteral("www.").repeated(count - count / 2)
        + QStringLiteral("<b>bold</b></p><p>%1</p></article></body></html>").arg(kWebBenchLastWords);
}

// Line breaks at the end of a bold word's text, which go after its closing mark.
QString webBenchBreaksPage(int count)
{
    return QStringLiteral("<html><head><title>Breaks</title></head><body><article><p><b>bold")
        + QStringLiteral("<br>").repeated(count)
        + QStringLiteral("</b> %1</p></article></body></html>").arg(kWebBenchLastWords);
}

// Lines of text in 16 quotations: the web keeps the page's line breaks.
QString webBenchQuotedLinesPage(int count)
{
    return QStringLiteral("<html><head><title>Lines</title></head><body><article>")
        + QStringLiteral("<blockquote>").repeated(16) + QStringLiteral("<p>") + QStringLiteral("line\n").repeated(count)
        + kWebBenchLastWords + QStringLiteral("</p>") + QStringLiteral("</blockquote>").repeated(16)
        + QStringLiteral("</article></body></html>");
}

// Bold and italic words side by side in one paragraph, each mark meeting the next.
QString webBenchSideBySidePage(int count)
{
    return QStringLiteral("<html><head><title>Marks</title></head><body><article><p>")
        + QStringLiteral("<b>x</b><i>y</i>").repeated(count)
        + QStringLiteral(" %1</p></article></body></html>").arg(kWebBenchLastWords);
}

// An unlabelled page whose paragraphs every double-byte encoding reads (so the guess weighs it in each),
// among tags with attributes and after a long style (so the sniffer looks at every tag for a meta).
QByteArray webBenchUnlabelledPage(int count)
{
    return "<html><head><style>" + QByteArray(4096, ' ') + "</style></head><body>"
        + QByteArray("<p class=\"x\" title='a>b'>\xB0\xA1\xB0\xA2 \xC7\xD1</p>\n").repeated(count) + "</body></html>";
}

// The medians of the page read in its encoding at each size, in turns.
void webBenchReadGrowth(const QByteArray& smallPage, const QByteArray& largePage, double& smallMs, double& largeMs)
{
    std::vector<double> small;
    std::vector<double> large;
    qsizetype sink = 0;
    for (int i = 0; i < kWebGrowthRuns; ++i) {
        double start = threadCpuMs();
        sink += decodeWebPage(smallPage, QByteArray("text/html")).text.size();
        small.push_back(threadCpuMs() - start);
        start = threadCpuMs();
        sink += decodeWebPage(largePage, QByteArray("text/html")).text.size();
        large.push_back(threadCpuMs() - start);
    }
    if (sink < 0) {
        std::printf("%lld\n", static_cast<long long>(sink));
    }
    smallMs = median(small);
    largeMs = median(large);
}

// The medians of the import at each size, in turns; false when the import lost the last words.
bool webBenchGrowth(const WebGrowthCase& shape, double& smallMs, double& largeMs)
{
    if (!webBenchImport(shape.large).markdown.contains(shape.lastWords)) {
        std::printf("%s: the import lost the text\n", shape.name);
        return false;
    }
    std::vector<double> small;
    std::vector<double> large;
    qsizetype sink = 0;
    for (int i = 0; i < kWebGrowthRuns; ++i) {
        double start = threadCpuMs();
        sink += webBenchImport(shape.small).markdown.size();
        small.push_back(threadCpuMs() - start);
        start = threadCpuMs();
        sink += webBenchImport(shape.large).markdown.size();
        large.push_back(threadCpuMs() - start);
    }
    if (sink < 0) {
        std::printf("%lld\n", static_cast<long long>(sink));
    }
    smallMs = median(small);
    largeMs = median(large);
    return true;
}

} // namespace

int main()
{
    // The heap keeps what it took (glibc gives back memory above some megabytes as it is freed): a
    // larger page would otherwise fault its memory in anew at each turn while the smaller one found
    // the heap the larger left, and page faults cost much on a loaded virtual machine (40 000 marks
    // side by side took 110 to 550 ms so, against 43 ms for 10 000).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    std::printf("build type: %s\n", KESTRINE_BENCH_BUILD_TYPE);
    WebBenchCase pages[] = {
        { "typical page, <article>", webBenchPage(180, 30, true), 101 },
        { "long page, <article>", webBenchPage(6000, 600, true), 15 },
        { "long page, scored <div>", webBenchPage(6000, 600, false), 15 },
    };
    bool found = true;
    for (WebBenchCase& page : pages) {
        found = webBenchInTurns(page) && found;
    }
    const WebGrowthCase shapes[] = {
        { "20 000 against 5 000 noise elements side by side", webBenchNoisePage(5000), webBenchNoisePage(20000),
            kWebBenchLastWords },
        { "40 000 against 10 000 comments in a paragraph", webBenchCommentsPage(10000), webBenchCommentsPage(40000),
            QStringLiteral("word39999") },
        { "20 000 against 5 000 address starts in one word", webBenchAddressesPage(5000), webBenchAddressesPage(20000),
            kWebBenchLastWords },
        { "20 000 against 5 000 breaks at a mark's end", webBenchBreaksPage(5000), webBenchBreaksPage(20000),
            kWebBenchLastWords },
        { "80 000 against 20 000 lines in 16 quotations", webBenchQuotedLinesPage(20000),
            webBenchQuotedLinesPage(80000), kWebBenchLastWords },
        { "40 000 against 10 000 side-by-side marks", webBenchSideBySidePage(10000), webBenchSideBySidePage(40000),
            kWebBenchLastWords },
    };
    double growth[std::size(shapes)][2] = {};
    for (size_t i = 0; i < std::size(shapes); ++i) {
        found = webBenchGrowth(shapes[i], growth[i][0], growth[i][1]) && found;
    }
    double readSmall = 0;
    double readLarge = 0;
    webBenchReadGrowth(webBenchUnlabelledPage(10000), webBenchUnlabelledPage(40000), readSmall, readLarge);
    for (const WebBenchCase& page : pages) {
        std::printf("%s: import / parse = %.2f (goal: below %.0f); %.2f ms against %.2f ms\n", page.name,
            page.parseMs > 0 ? page.importMs / page.parseMs : 0, kWebBenchGoal, page.importMs, page.parseMs);
    }
    for (size_t i = 0; i < std::size(shapes); ++i) {
        const auto [small, large] = std::pair(growth[i][0], growth[i][1]);
        std::printf("%s: 4x the size / the size = %.2f (goal: below %.0f); %.2f ms against %.2f ms\n", shapes[i].name,
            small > 0 ? large / small : 0, kWebGrowthGoal, large, small);
    }
    std::printf("40 000 against 10 000 paragraphs of an unlabelled page read in its encoding: 4x the size / the "
                "size = %.2f (goal: below %.0f); %.2f ms against %.2f ms\n",
        readSmall > 0 ? readLarge / readSmall : 0, kWebGrowthGoal, readLarge, readSmall);
    return found ? 0 : 1;
}
