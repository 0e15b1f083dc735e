// Pages nested as deep as the parser keeps them are written without deep recursion: the import's
// thread needs no more stack for them than for a flat page. Each shape is read both ways (the book's
// XHTML, the web's HTML) and written on a thread with a small stack (a secondary thread's on some
// systems).
#include "core/html/html_document.h"
#include "core/html/markdown_writer/html_markdown_writer.h"
#include "features/books/data/book_page_converter.h"
#include "features/books/data/web_article_extractor.h"

#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

constexpr uint kDeepStackBytes = 512 * 1024;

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

// Runs `work` on a thread with a small stack and waits for it.
template <class Work> void onSmallStack(Work work)
{
    QThread* thread = QThread::create(std::move(work));
    thread->setStackSize(kDeepStackBytes);
    thread->start();
    thread->wait();
    delete thread;
}

} // namespace

TEST(DeepPages, AreWrittenOnASmallStack)
{
    for (const DeepShape& shape : kDeepShapes) {
        SCOPED_TRACE(shape.name);
        const QByteArray page = deepPage(shape, 500);
        QString book;
        QString web;
        QString heading;
        onSmallStack([&] {
            const HtmlDocument xhtml = HtmlDocument::parseXhtml(page);
            book = BookPageConverter::convertDocument(xhtml);
            heading = HtmlMarkdownWriter::oneLineText(*xhtml.body());
            HtmlDocument html = HtmlDocument::parseUtf8(page);
            web = WebArticleExtractor::htmlToMarkdown(
                html.body(), QUrl(QStringLiteral("https://news.example/a.html")), html.sourceBytes());
        });
        for (const QString& written : { book, web, heading }) {
            EXPECT_TRUE(written.contains(QStringLiteral("before"))) << written.left(200).toStdString();
            EXPECT_TRUE(written.contains(QStringLiteral("deep"))) << written.left(200).toStdString();
            EXPECT_TRUE(written.contains(QStringLiteral("after"))) << written.right(200).toStdString();
        }
    }
}
