#include "features/books/data/web_markdown_writer.h"

#include "core/errors/app_failure.h"
#include "core/html/html_node.h"
#include "core/text/text_util.h"
#include "features/books/data/markdown_pieces.h"

namespace kestrine {

namespace {

const QString kWebLinkUnresolvable = QStringLiteral("网页中的链接无法解析：");

// The address as a browser reads an href or src: without the blanks and control characters around
// it, and without tabs and line breaks inside.
QString webWriterCleanReference(const QString& reference)
{
    QString cleaned;
    cleaned.reserve(reference.size());
    for (const QChar c : reference) {
        if (c != u'\t' && c != u'\n' && c != u'\r') {
            cleaned.append(c);
        }
    }
    qsizetype from = 0;
    qsizetype to = cleaned.size();
    while (from < to && cleaned.at(from).unicode() <= 0x20) {
        ++from;
    }
    while (to > from && cleaned.at(to - 1).unicode() <= 0x20) {
        --to;
    }
    return cleaned.mid(from, to - from);
}

bool webWriterHasScheme(const QString& resolved, std::initializer_list<QLatin1StringView> schemes)
{
    for (const QLatin1StringView scheme : schemes) {
        if (resolved.startsWith(scheme, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

QString webWriterText(const HtmlNode& node)
{
    return text::trim(node.textContent());
}

// A link: its words, and the address when it is one that may enter a note.
void webWriterLink(markdown_pieces::SpacedText& run, const HtmlNode& element, const std::optional<QString>& href)
{
    const QString label = webWriterText(element);
    if (label.isEmpty() || !href) {
        run.elementText(element);
        return;
    }
    const QString content = element.textContent();
    run.piece(markdown_pieces::link(label, *href), markdown_pieces::startsWithSpace(content),
        markdown_pieces::endsWithSpace(content));
}

int webWriterHeadingLevel(const QString& name)
{
    if (name.size() == 2 && name.at(0) == u'h' && name.at(1) >= u'1' && name.at(1) <= u'4') {
        return name.at(1).unicode() - u'0';
    }
    return 0;
}

} // namespace

QString WebMarkdownWriter::resolveReference(const QUrl& base, const QString& reference)
{
    // A "%" that starts no escape is a literal percent sign, as browsers read it; Qt's tolerant
    // reading writes it escaped, which names the same address.
    const QUrl relative(webWriterCleanReference(reference), QUrl::TolerantMode);
    if (!relative.isValid()) {
        throw ArgumentError(kWebLinkUnresolvable + reference);
    }
    const QUrl resolved = base.resolved(relative);
    if (!resolved.isValid()) {
        throw ArgumentError(kWebLinkUnresolvable + reference);
    }
    return resolved.toString(QUrl::FullyEncoded);
}

std::optional<QString> WebMarkdownWriter::link(const HtmlNode& element) const
{
    const std::optional<QString> href = element.attribute(u"href");
    if (!href) {
        return std::nullopt;
    }
    const QString resolved = resolve(*href);
    if (!webWriterHasScheme(
            resolved, { QLatin1StringView("http://"), QLatin1StringView("https://"), QLatin1StringView("mailto:") })) {
        return std::nullopt;
    }
    return resolved;
}

QString WebMarkdownWriter::image(const HtmlNode& element) const
{
    const std::optional<QString> src = element.attribute(u"src");
    if (!src) {
        return {};
    }
    const QString resolved = resolve(*src);
    if (!webWriterHasScheme(resolved, { QLatin1StringView("http://"), QLatin1StringView("https://") })) {
        return {};
    }
    return markdown_pieces::picture(element.attributeOr(u"alt"), resolved);
}

void WebMarkdownWriter::startBlock(bool afterEmptyLine)
{
    // A block never runs on from the text before it, and one that is no list item stands apart from
    // an item before it (which would take it in).
    const QLatin1StringView end = afterEmptyLine ? QLatin1StringView("\n\n") : QLatin1StringView("\n");
    while (!_out.isEmpty() && !_out.endsWith(end)) {
        _out.append(u'\n');
    }
    _run.clearSpace();
}

void WebMarkdownWriter::walkNode(const HtmlNode& node)
{
    if (node.isText()) {
        // The page's own white space stays as it is.
        _run.rawText(node.text());
        return;
    }
    if (!node.isElement()) {
        return;
    }
    const QString& name = node.name();
    if (const int level = webWriterHeadingLevel(name)) {
        // A heading is one line: a line break inside it would end it there.
        startBlock();
        _out.append(QString(level, u'#'))
            .append(u' ')
            .append(markdown_pieces::headingText(node.textContent()))
            .append(QLatin1String("\n\n"));
        _run.clearSpace();
    } else if (name == u"p") {
        startBlock();
        _out.append(extractInline(node)).append(QLatin1String("\n\n"));
        _run.clearSpace();
    } else if (name == u"li") {
        startBlock(false);
        _out.append(QLatin1String("- ")).append(extractInline(node)).append(u'\n');
        _run.clearSpace();
    } else if (name == u"img") {
        if (const QString picture = image(node); !picture.isEmpty()) {
            startBlock();
            _out.append(picture).append(QLatin1String("\n\n"));
            _run.clearSpace();
        }
    } else if (name == u"a") {
        webWriterLink(_run, node, webWriterText(node).isEmpty() ? std::nullopt : link(node));
        _run.space();
    } else if (name == u"br") {
        _run.lineBreak();
    } else if (name == u"hr") {
        startBlock();
        _out.append(QLatin1String("\n---\n\n"));
        _run.clearSpace();
    } else if (name == u"blockquote") {
        startBlock();
        _out.append(markdown_pieces::quoteLines(node)).append(u'\n');
        _run.clearSpace();
    } else if (name == u"strong" || name == u"b") {
        _run.elementText(node, u"**");
    } else if (name == u"em" || name == u"i") {
        _run.elementText(node, u"*");
    } else if (name == u"code") {
        _run.piece(markdown_pieces::codeSpan(node.textContent()), false, false);
    } else if (name == u"pre") {
        if (const QString code = markdown_pieces::fencedCode(markdown_pieces::preformattedText(node));
            !code.isEmpty()) {
            startBlock();
            _out.append(code).append(QLatin1String("\n\n"));
            _run.clearSpace();
        }
    } else if (markdown_pieces::isUnshownTag(name) || name == u"nav") {
        return;
    } else if (name == u"table" || name == u"tr" || name == u"td" || name == u"th") {
        // A table keeps no marks of its own, but its cells stay words apart and each row that shows
        // text starts a line; what follows the table starts one too.
        if (name == u"tr" && !text::isBlank(node.textContent())) {
            _run.lineBreak();
        }
        _run.space();
        for (const auto& child : node.children()) {
            walkNode(*child);
        }
        _run.space();
        if (name == u"table") {
            _run.lineBreak();
        }
    } else if (name == u"ul" || name == u"ol") {
        for (const auto& child : node.children()) {
            walkNode(*child);
        }
        // What follows a list is no part of its last item.
        startBlock();
    } else {
        for (const auto& child : node.children()) {
            walkNode(*child);
        }
    }
}

QString WebMarkdownWriter::extractInline(const HtmlNode& element) const
{
    QString out;
    markdown_pieces::SpacedText run(out);
    for (const auto& childPtr : element.children()) {
        const HtmlNode& child = *childPtr;
        if (child.isText()) {
            run.rawText(child.text());
            continue;
        }
        if (!child.isElement()) {
            continue;
        }
        const QString& name = child.name();
        if (name == u"a") {
            webWriterLink(run, child, webWriterText(child).isEmpty() ? std::nullopt : link(child));
        } else if (name == u"strong" || name == u"b") {
            run.elementText(child, u"**");
        } else if (name == u"em" || name == u"i") {
            run.elementText(child, u"*");
        } else if (name == u"code") {
            run.piece(markdown_pieces::codeSpan(child.textContent()), false, false);
        } else if (name == u"img") {
            run.piece(image(child), false, false);
        } else if (name == u"br") {
            run.lineBreak();
        } else {
            // A span or any other element gives its text; its white space still parts it from its
            // neighbours.
            run.elementText(child);
        }
    }
    return text::trim(out);
}

} // namespace kestrine
