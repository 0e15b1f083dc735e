#include "features/books/data/book_page_converter.h"

#include "core/html/html_declared_entities.h"
#include "core/html/html_document.h"
#include "core/html/html_node.h"
#include "core/html/markdown_writer/html_markdown_writer.h"
#include "features/books/data/epub_working_memory.h"

#include <QUrl>

namespace kestrine {

namespace {

// A link keeps the address the book gives it, when it gives one (the writer keeps a link only to a
// web or mail address or to a page of the book).
std::optional<QString> bookAddress(const HtmlNode& element, QStringView attribute)
{
    QString address = element.attributeOr(attribute);
    if (address.isEmpty()) {
        return std::nullopt;
    }
    return address;
}

// Whether a path, percent-decoded, has a ".." among its names ("\" parts names as "/" does).
bool bookClimbs(QStringView path)
{
    QString decoded = QUrl::fromPercentEncoding(path.toUtf8());
    decoded.replace(u'\\', u'/');
    for (const QStringView name : QStringView(decoded).split(u'/')) {
        if (name == u"..") {
            return true;
        }
    }
    return false;
}

} // namespace

bool BookPageConverter::isBookPicture(const QString& address)
{
    const QString cleaned = HtmlMarkdownWriter::attributeAddress(address);
    if (cleaned.isEmpty()) {
        return false;
    }
    // A path relative to the page: no scheme (a ":" before any "/", "?" or "#"), not absolute, and
    // never climbing.
    if (cleaned.startsWith(u'/') || cleaned.startsWith(u'\\')) {
        return false;
    }
    qsizetype pathEnd = cleaned.size();
    for (const QChar end : { QChar(u'?'), QChar(u'#') }) {
        const qsizetype at = cleaned.indexOf(end);
        if (at >= 0) {
            pathEnd = std::min(pathEnd, at);
        }
    }
    const QStringView path = QStringView(cleaned).left(pathEnd);
    qsizetype firstSlash = path.size();
    for (const QChar slash : { QChar(u'/'), QChar(u'\\') }) {
        const qsizetype at = path.indexOf(slash);
        if (at >= 0) {
            firstSlash = std::min(firstSlash, at);
        }
    }
    const qsizetype colon = path.indexOf(u':');
    if (colon >= 0 && colon < firstSlash) {
        return false;
    }
    return !bookClimbs(path);
}

HtmlMarkdownOptions BookPageConverter::options(const Pictures& pictures, qsizetype pageBytes)
{
    HtmlMarkdownOptions options;
    options.pageBytes = pageBytes;
    options.linkAddress = [](const HtmlNode& element) { return bookAddress(element, u"href"); };
    options.pictureAddress = [pictures](const HtmlNode& element) -> std::optional<QString> {
        std::optional<QString> address = bookAddress(element, HtmlMarkdownWriter::pictureAttribute(element));
        if (!address) {
            return std::nullopt;
        }
        if (const auto copy = pictures.constFind(*address); copy != pictures.constEnd()) {
            return *copy;
        }
        if (!isBookPicture(*address)) {
            return std::nullopt;
        }
        // The address as a browser reads it: without the white space around it and the line breaks
        // in it.
        return HtmlMarkdownWriter::attributeAddress(*address);
    };
    return options;
}

std::optional<BookPageConverter::Read> BookPageConverter::readPage(QByteArray utf8, TextWork* work, qint64 workingBytes)
{
    std::optional<std::string> expanded;
    if (html_declared_entities::declares(std::string_view(utf8.constData(), size_t(utf8.size())))) {
        // What the expansion may make is weighed before it is made, at the cost of its parse: the
        // page and its expanded form are alive side by side meanwhile, which that cost covers.
        const auto bound = qint64(html_declared_entities::expandedBound(size_t(utf8.size())));
        if (EpubWorkingMemory::kPageCostPerByte * bound > workingBytes) {
            return std::nullopt;
        }
        expanded = html_declared_entities::expand(std::string_view(utf8.constData(), size_t(utf8.size())), work);
        utf8 = QByteArray();
    }
    const QByteArrayView page = expanded ? QByteArrayView(expanded->data(), qsizetype(expanded->size())) : utf8;
    const qint64 cost = EpubWorkingMemory::pageCost(page);
    if (cost > workingBytes) {
        return std::nullopt;
    }
    return Read { HtmlDocument::parseExpandedXhtml(page), cost };
}

QString BookPageConverter::convert(const QString& html, TextWork* work)
{
    if (html.isEmpty()) {
        return {};
    }
    const std::optional<Read> read = readPage(html.toUtf8(), work, std::numeric_limits<qint64>::max());
    return convertDocument(read->document, {}, std::numeric_limits<qsizetype>::max(), work);
}

QString BookPageConverter::convertDocument(
    const HtmlDocument& document, const Pictures& pictures, qsizetype maxOutput, TextWork* work)
{
    HtmlMarkdownOptions bookOptions = options(pictures, document.sourceBytes());
    bookOptions.maxOutput = maxOutput;
    bookOptions.work = work;
    HtmlMarkdownWriter writer(std::move(bookOptions));
    if (const HtmlNode* body = document.body()) {
        writer.writeChildren(*body);
    }
    return writer.take();
}

} // namespace kestrine
