// Pages nested as deep as the parser keeps them are written without deep recursion: the import's
// thread needs no more stack for them than for a flat page. Each shape is read both ways (the book's
// XHTML, the web's HTML) and written on a thread of a small stack whose use is measured: the deep
// page must take about what the same page one level deep takes (a walk that recursed would take a
// frame or two a level, tens of kilobytes at 500 levels).
#include "core/html/html_document.h"
#include "core/html/markdown_writer/html_markdown_writer.h"
#include "features/books/data/book_page_converter.h"
#include "features/books/data/web_article_extractor.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>

using namespace kestrine;

namespace {

// The stack the writing thread has (a flat page takes about 10 KB of it; the deep pages took 120 KB
// when the walk recursed), and how much more than the flat page's the deep page may use.
constexpr size_t kDeepStackBytes = 128 * 1024;
constexpr size_t kDeepStackSlack = 8 * 1024;

struct DeepShape {
    const char* name;
    const char* open;
    const char* close;
};

const DeepShape kDeepShapes[] = {
    { "tables", "<table><tr><td>", "</td></tr></table>" },
    { "quotations", "<blockquote>", "</blockquote>" },
    { "lists", "<ul><li>", "</li></ul>" },
    { "marks", "<b><i>", "</i></b>" },
    { "links", "<a href=\"x.html\">", "</a>" },
    { "spans in a heading", "<span>", "</span>" },
    { "spans in code", "<span>", "</span>" },
    { "divisions in preformatted text", "<div>", "</div>" },
};

QByteArray deepPage(const DeepShape& shape, int depth)
{
    QByteArray inner = QByteArray(shape.open).repeated(depth) + "deep" + QByteArray(shape.close).repeated(depth);
    const QByteArray name(shape.name);
    if (name == "spans in a heading") {
        inner = "<h1>" + inner + "</h1>";
    } else if (name == "spans in code") {
        inner = "<p><code>" + inner + "</code></p>";
    } else if (name == "divisions in preformatted text") {
        inner = "<pre>" + inner + "</pre>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t"
           "</title></head><body><p>before</p>"
        + inner + "<p>after</p></body></html>";
}

void* deepRun(void* work)
{
    (*static_cast<std::function<void()>*>(work))();
    return nullptr;
}

// Runs `work` on a thread of kDeepStackBytes of stack, with a guard page below it, and answers how
// much of the stack it used (the stack is filled with a pattern first; the deepest byte no longer
// holding it is as far as the thread went).
size_t stackUsedBy(std::function<void()> work)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* region
        = mmap(nullptr, kDeepStackBytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (region == MAP_FAILED) {
        ADD_FAILURE() << "no memory for the stack";
        return 0;
    }
    mprotect(region, page, PROT_NONE);
    auto* stack = static_cast<unsigned char*>(region) + page;
    constexpr unsigned char kUnused = 0xA5;
    std::memset(stack, kUnused, kDeepStackBytes);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, kDeepStackBytes);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, deepRun, &work) == 0) {
        pthread_join(thread, nullptr);
    } else {
        ADD_FAILURE() << "no thread";
    }
    pthread_attr_destroy(&attributes);
    size_t untouched = 0;
    while (untouched < kDeepStackBytes && stack[untouched] == kUnused) {
        ++untouched;
    }
    munmap(region, kDeepStackBytes + page);
    return kDeepStackBytes - untouched;
}

// The page written both ways and its heading's words, the stack their writing used.
struct DeepWritten {
    QString book;
    QString web;
    QString heading;
    size_t stack = 0;
};

DeepWritten deepWrite(const QByteArray& page)
{
    // Read here: the parsers' stack is theirs to keep; what is measured is the writer's.
    const HtmlDocument xhtml = HtmlDocument::parseXhtml(page);
    HtmlDocument html = HtmlDocument::parseUtf8(page);
    DeepWritten written;
    written.stack = stackUsedBy([&] {
        written.book = BookPageConverter::convertDocument(xhtml);
        written.heading = HtmlMarkdownWriter::oneLineText(*xhtml.body());
        written.web = WebArticleExtractor::htmlToMarkdown(
            html.body(), QUrl(QStringLiteral("https://news.example/a.html")), html.sourceBytes());
    });
    return written;
}

} // namespace

TEST(DeepPages, AreWrittenOnTheStackAFlatPageNeeds)
{
    for (const DeepShape& shape : kDeepShapes) {
        SCOPED_TRACE(shape.name);
        const DeepWritten flat = deepWrite(deepPage(shape, 1));
        const DeepWritten deep = deepWrite(deepPage(shape, 500));
        EXPECT_LE(deep.stack, flat.stack + kDeepStackSlack)
            << deep.stack << " bytes of stack against " << flat.stack << " for the page one level deep";
        for (const QString& written : { deep.book, deep.web, deep.heading }) {
            EXPECT_TRUE(written.contains(QStringLiteral("before"))) << written.left(200).toStdString();
            EXPECT_TRUE(written.contains(QStringLiteral("deep"))) << written.left(200).toStdString();
            EXPECT_TRUE(written.contains(QStringLiteral("after"))) << written.right(200).toStdString();
        }
    }
}
