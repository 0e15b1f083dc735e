#include "features/books/data/html_to_markdown_converter.h"

#include "core/html/html_document.h"
#include "core/html/html_node.h"
#include "core/html/markdown/html_markdown_writer.h"

namespace kestrine {

namespace {

// A link or a picture keeps the address the book gives it, when it gives one (the writer keeps a
// link only to a web or mail address or to a page of the book).
std::optional<QString> bookAddress(const HtmlNode& element, QStringView attribute)
{
    QString address = element.attributeOr(attribute);
    if (address.isEmpty()) {
        return std::nullopt;
    }
    return address;
}

} // namespace

HtmlMarkdownOptions HtmlToMarkdownConverter::options()
{
    HtmlMarkdownOptions options;
    options.linkAddress = [](const HtmlNode& element) { return bookAddress(element, u"href"); };
    options.pictureAddress
        = [](const HtmlNode& element) { return bookAddress(element, HtmlMarkdownWriter::pictureAttribute(element)); };
    return options;
}

QString HtmlToMarkdownConverter::convert(const QString& html)
{
    if (html.isEmpty()) {
        return {};
    }
    const HtmlDocument document = HtmlDocument::parse(html);
    return convertDocument(document);
}

QString HtmlToMarkdownConverter::convertDocument(const HtmlDocument& document)
{
    HtmlMarkdownWriter writer(options());
    if (const HtmlNode* body = document.body()) {
        writer.writeChildren(*body);
    }
    return writer.take();
}

} // namespace kestrine
