// The pages the tests hold, each read both ways an EPUB page can be read (as XML, and by the HTML
// parser as XHTML means it): where the XML way reads a page it builds the HTML parser's tree, and
// the book converter writes the same markdown whichever way read the page. The pages are in the
// shapes common producers write (pandoc's chapters and cover, a Sphinx page, a calibre conversion,
// a word processor's export, a page that is not well formed, one with a byte order mark) and the
// XHTML pages of the EPUB fuzz target's corpus.
#include "core/html/html_document.h"
#include "features/books/data/book_page_converter.h"

#include "support/html_tree_text.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>

using namespace kestrine;

namespace {

QByteArray pagesRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pages by name: the files of tests/books/xhtml_pages, and the XHTML texts of the EPUB fuzz
// corpus (texts parted by "@@@").
std::map<QString, QByteArray> pagesCorpus()
{
    std::map<QString, QByteArray> pages;
    const QDir own(test::sourceFile(QStringLiteral("tests/books/xhtml_pages")));
    for (const QString& name : own.entryList({ QStringLiteral("*.xhtml") }, QDir::Files)) {
        pages[name] = pagesRead(own.filePath(name));
    }
    const QDir fuzz(test::sourceFile(QStringLiteral("fuzz/corpus/epub")));
    for (const QString& name : fuzz.entryList(QDir::Files)) {
        int part = 0;
        for (const QByteArray& text : pagesRead(fuzz.filePath(name)).split('@')) {
            if (text.contains("<html")) {
                pages[name + QLatin1Char('#') + QString::number(++part)] = text.trimmed();
            }
        }
    }
    return pages;
}

} // namespace

TEST(XhtmlPages, EachPageReadsTheSameBothWays)
{
    // The pages the XML way must read itself (the others fall to the HTML parser).
    const QStringList readAsXml { QStringLiteral("byte_order_mark.xhtml"), QStringLiteral("calibre_page.xhtml"),
        QStringLiteral("pandoc_chapter.xhtml"), QStringLiteral("pandoc_cover.xhtml"),
        QStringLiteral("sphinx_page.xhtml"), QStringLiteral("word_export.xhtml") };
    const std::map<QString, QByteArray> pages = pagesCorpus();
    ASSERT_GE(pages.size(), size_t(8));
    for (const auto& [name, page] : pages) {
        const std::optional<HtmlDocument> xml = HtmlDocument::parseXhtmlAsXml(page);
        const HtmlDocument html = HtmlDocument::parseXhtmlAsHtml(page);
        if (readAsXml.contains(name)) {
            EXPECT_TRUE(xml) << name.toStdString();
        }
        if (name == QLatin1String("not_well_formed.xhtml")) {
            EXPECT_FALSE(xml);
        }
        if (xml) {
            EXPECT_EQ(test::htmlTreeText(xml->root()).toStdString(), test::htmlTreeText(html.root()).toStdString())
                << name.toStdString();
        }
        const QString markdown = BookPageConverter::convertDocument(HtmlDocument::parseXhtml(page));
        EXPECT_EQ(markdown.toStdString(), BookPageConverter::convertDocument(html).toStdString()) << name.toStdString();
        EXPECT_FALSE(markdown.trimmed().isEmpty() && !name.contains(QLatin1String("cover"))) << name.toStdString();
    }
}
