// A character reference reads the same wherever the application meets one: in an EPUB page's text
// and attributes (read as XML or by the HTML parser), in the book's package texts (metadata, table
// of contents, page titles) and in markdown (notes). Where they differ it is by what each grammar
// takes for a reference, never by what a reference stands for: markdown reads a reference only
// whole with its ";", and an attribute leaves a name HTML reads without its ";" as written before a
// letter, a digit or "=".
#include "core/html/html_document.h"
#include "features/books/data/epub_package.h"
#include "features/books/data/epub_table_of_contents.h"
#include "shared/markdown/markdown_renderer.h"

#include "books/epub_builder.h"

#include <gtest/gtest.h>

#include <QTextDocument>

#include <string>
#include <utility>

using namespace kestrine;

namespace {

QByteArray alikePage(const QByteArray& reference)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body><p title=\"("
        + reference + ")\">(" + reference + ")</p></body></html>";
}

// The paragraph's text and title, from the page as the book import reads it.
std::pair<std::string, std::string> alikeParagraph(const HtmlDocument& document)
{
    const HtmlNode* paragraph = document.body()->elementChildren().at(0);
    return { paragraph->textContent().toStdString(), paragraph->attributeOr(u"title").toStdString() };
}

std::string alikeInBrackets(const QString& text)
{
    return (QLatin1Char('(') + text + QLatin1Char(')')).toStdString();
}

} // namespace

TEST(ReferencesAlike, AReferenceStandsForTheSameTextInPagesPackageTextsAndMarkdown)
{
    struct Case {
        const char* written;
        // In a page's text and in the package's texts.
        QString text;
        // In a page's attribute.
        QString attribute;
        // In markdown.
        QString markdown;
    };
    const QString fffd(QChar::ReplacementCharacter);
    const Case cases[] = {
        { "&amp;", "&", "&", "&" },
        { "&nbsp;", QString(QChar(0xA0)), QString(QChar(0xA0)), QString(QChar(0xA0)) },
        { "&eacute;", "é", "é", "é" },
        { "&NotEqualTilde;", QString(QChar(0x2242)) + QChar(0x0338), QString(QChar(0x2242)) + QChar(0x0338),
            QString(QChar(0x2242)) + QChar(0x0338) },
        { "&#8212;", "—", "—", "—" },
        { "&#x4E2D;", "中", "中", "中" },
        { "&#X4E2D;", "中", "中", "中" },
        // A C1 control windows-1252 gives a character (older pages' quotes) is that character.
        { "&#146;", "’", "’", "’" },
        { "&#x93;&#x94;", "“”", "“”", "“”" },
        { "&#0;", fffd, fffd, fffd },
        { "&#xD800;", fffd, fffd, fffd },
        { "&#x110000;", fffd, fffd, fffd },
        { "&unknown;", "&unknown;", "&unknown;", "&unknown;" },
        { "&EACUTE;", "&EACUTE;", "&EACUTE;", "&EACUTE;" },
        // Names HTML reads without their ";", and numbers without it; markdown reads none.
        { "&amp x", "& x", "& x", "&amp x" },
        { "&eacute", "é", "é", "&eacute" },
        { "&#8212 x", "— x", "— x", "&#8212 x" },
        { "&notit;", "¬it;", "&notit;", "&notit;" },
        { "&copy2024", "©2024", "&copy2024", "&copy2024" },
        { "AT&T", "AT&T", "AT&T", "AT&T" },
    };
    for (const Case& c : cases) {
        const QByteArray written(c.written);
        const std::string expected = alikeInBrackets(c.text);
        const std::string expectedAttribute = alikeInBrackets(c.attribute);

        // A page, by the HTML parser and, where it reads the page, as XML.
        const QByteArray page = alikePage(written);
        EXPECT_EQ(alikeParagraph(HtmlDocument::parseXhtmlAsHtml(page)), std::make_pair(expected, expectedAttribute))
            << c.written;
        if (const std::optional<HtmlDocument> xml = HtmlDocument::parseXhtmlAsXml(page)) {
            EXPECT_EQ(alikeParagraph(*xml), std::make_pair(expected, expectedAttribute)) << c.written;
        }

        // The package's texts: the metadata, the table of contents and a page's title.
        const QString opf = QStringLiteral("<metadata><dc:title>(%1)</dc:title></metadata>").arg(c.written);
        EXPECT_EQ(EpubPackage::extractMetaFromOpf(opf, QStringLiteral("dc:title")).value_or(QString()).toStdString(),
            expected)
            << c.written;
        const EpubToc toc = EpubTableOfContents::parseNcxToc(test::EpubBuilder::ncx(
            { { QLatin1Char('(') + QString::fromUtf8(written) + QLatin1Char(')'), "a.xhtml" } }));
        const QString* label = toc.find(QStringLiteral("a.xhtml"));
        ASSERT_TRUE(label) << c.written;
        EXPECT_EQ(label->toStdString(), expected) << c.written;

        // Markdown.
        QTextDocument document;
        MarkdownRenderer().renderDocument(document, QLatin1Char('(') + QString::fromUtf8(written) + QLatin1Char(')'));
        EXPECT_EQ(document.toRawText().toStdString(), alikeInBrackets(c.markdown)) << c.written;
    }
}
