#include "features/books/data/web_markdown_writer.h"

#include "core/errors/app_failure.h"
#include "core/html/html_node.h"

namespace kestrine {

namespace {

const QString kWebLinkUnresolvable = QStringLiteral("网页中的链接无法解析：");

bool webWriterHasScheme(const QString& resolved, std::initializer_list<QLatin1StringView> schemes)
{
    for (const QLatin1StringView scheme : schemes) {
        if (resolved.startsWith(scheme, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// The element's reference resolved, when it has one that resolves (to an address of these schemes,
// when any are named). One that cannot be resolved is no address: the link keeps its words, the
// picture is left out.
std::optional<QString> webWriterAddress(
    const QUrl& base, const HtmlNode& element, QStringView attribute, std::initializer_list<QLatin1StringView> schemes)
{
    const std::optional<QString> reference = element.attribute(attribute);
    if (!reference) {
        return std::nullopt;
    }
    QString resolved;
    try {
        resolved = WebMarkdownWriter::resolveReference(base, *reference);
    } catch (const ArgumentError&) {
        return std::nullopt;
    }
    if (schemes.size() > 0 && !webWriterHasScheme(resolved, schemes)) {
        return std::nullopt;
    }
    return resolved;
}

} // namespace

WebMarkdownWriter::WebMarkdownWriter(QUrl base, qsizetype pageBytes, TextWork* work)
    : _writer([&] {
        HtmlMarkdownOptions webOptions = options(base, pageBytes);
        webOptions.work = work;
        return webOptions;
    }())
{
}

HtmlMarkdownOptions WebMarkdownWriter::options(const QUrl& base, qsizetype pageBytes)
{
    HtmlMarkdownOptions options;
    options.pageBytes = pageBytes;
    options.headingLevels = 4;
    options.numberedItems = false;
    options.keepSpaces = true;
    options.leftOut = { QStringLiteral("nav"), QStringLiteral("noscript") };
    // A script or a local file never enters a note: the writer keeps only web and mail links, and
    // only web pictures are taken.
    options.linkAddress = [base](const HtmlNode& element) { return webWriterAddress(base, element, u"href", {}); };
    options.pictureAddress = [base](const HtmlNode& element) {
        return webWriterAddress(base, element, HtmlMarkdownWriter::pictureAttribute(element),
            { QLatin1StringView("http://"), QLatin1StringView("https://") });
    };
    return options;
}

QString WebMarkdownWriter::resolveReference(const QUrl& base, const QString& reference)
{
    // A "%" that starts no escape is a literal percent sign, as browsers read it; Qt's tolerant
    // reading writes it escaped, which names the same address.
    const QUrl relative(HtmlMarkdownWriter::attributeAddress(reference), QUrl::TolerantMode);
    if (!relative.isValid()) {
        throw ArgumentError(kWebLinkUnresolvable + reference);
    }
    const QUrl resolved = base.resolved(relative);
    if (!resolved.isValid()) {
        throw ArgumentError(kWebLinkUnresolvable + reference);
    }
    return resolved.toString(QUrl::FullyEncoded);
}

void WebMarkdownWriter::walkNode(const HtmlNode& node)
{
    _writer.write(node);
}

} // namespace kestrine
