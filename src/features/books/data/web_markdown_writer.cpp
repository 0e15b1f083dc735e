#include "features/books/data/web_markdown_writer.h"

#include "core/errors/app_failure.h"
#include "core/html/html_node.h"
#include "core/text/text_util.h"

namespace kestrine {

namespace {

const QString kWebLinkUnresolvable = QStringLiteral("网页中的链接无法解析：");

bool webWriterIsHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Qt's tolerant parsing would quietly turn a stray "%" into "%25"; such a reference is malformed.
bool webWriterHasMalformedEscape(const QString& reference)
{
    for (qsizetype i = 0; i < reference.size(); ++i) {
        if (reference.at(i) != u'%') {
            continue;
        }
        if (i + 2 >= reference.size() || !webWriterIsHex(reference.at(i + 1)) || !webWriterIsHex(reference.at(i + 2))) {
            return true;
        }
        i += 2;
    }
    return false;
}

QString webWriterText(const HtmlNode& node)
{
    return text::trim(node.textContent());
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
    if (webWriterHasMalformedEscape(reference)) {
        throw ArgumentError(kWebLinkUnresolvable + reference);
    }
    const QUrl relative(reference, QUrl::TolerantMode);
    if (!relative.isValid()) {
        throw ArgumentError(kWebLinkUnresolvable + reference);
    }
    const QUrl resolved = base.resolved(relative);
    if (!resolved.isValid()) {
        throw ArgumentError(kWebLinkUnresolvable + reference);
    }
    return resolved.toString(QUrl::FullyEncoded);
}

QString WebMarkdownWriter::image(const HtmlNode& element) const
{
    return QLatin1String("![") + element.attributeOr(u"alt") + QLatin1String("](") + resolve(*element.attribute(u"src"))
        + QLatin1Char(')');
}

void WebMarkdownWriter::walkNode(const HtmlNode& node)
{
    if (node.isText()) {
        _out.append(node.text());
        return;
    }
    if (!node.isElement()) {
        return;
    }
    const QString& name = node.name();
    if (const int level = webWriterHeadingLevel(name)) {
        _out.append(QString(level, u'#')).append(u' ').append(webWriterText(node)).append(QLatin1String("\n\n"));
    } else if (name == u"p") {
        _out.append(extractInline(node)).append(QLatin1String("\n\n"));
    } else if (name == u"li") {
        _out.append(QLatin1String("- ")).append(extractInline(node)).append(u'\n');
    } else if (name == u"img") {
        if (node.attribute(u"src")) {
            _out.append(image(node)).append(QLatin1String("\n\n"));
        }
    } else if (name == u"a") {
        const QString label = webWriterText(node);
        const std::optional<QString> href = node.attribute(u"href");
        if (href && !label.isEmpty()) {
            _out.append(u'[')
                .append(label)
                .append(QLatin1String("]("))
                .append(resolve(*href))
                .append(QLatin1String(") "));
        } else {
            _out.append(label).append(u' ');
        }
    } else if (name == u"br") {
        _out.append(u'\n');
    } else if (name == u"hr") {
        _out.append(QLatin1String("\n---\n\n"));
    } else if (name == u"blockquote") {
        _out.append(QLatin1String("> ")).append(webWriterText(node)).append(QLatin1String("\n\n"));
    } else if (name == u"strong" || name == u"b") {
        _out.append(QLatin1String("**")).append(webWriterText(node)).append(QLatin1String("**"));
    } else if (name == u"em" || name == u"i") {
        _out.append(u'*').append(webWriterText(node)).append(u'*');
    } else if (name == u"code") {
        _out.append(u'`').append(node.textContent()).append(u'`');
    } else if (name == u"pre") {
        _out.append(QLatin1String("```\n")).append(webWriterText(node)).append(QLatin1String("\n```\n\n"));
    } else if (name == u"script" || name == u"style" || name == u"nav" || name == u"noscript") {
        return;
    } else {
        for (const auto& child : node.children()) {
            walkNode(*child);
        }
    }
}

QString WebMarkdownWriter::extractInline(const HtmlNode& element) const
{
    QString out;
    for (const auto& childPtr : element.children()) {
        const HtmlNode& child = *childPtr;
        QString piece;
        if (child.isText()) {
            piece = child.text();
        } else if (child.isElement()) {
            const QString& name = child.name();
            if (name == u"a") {
                piece = webWriterText(child);
                const std::optional<QString> href = child.attribute(u"href");
                if (href && !piece.isEmpty()) {
                    piece = u'[' + piece + QLatin1String("](") + resolve(*href) + u')';
                }
            } else if (name == u"strong" || name == u"b") {
                piece = QLatin1String("**") + webWriterText(child) + QLatin1String("**");
            } else if (name == u"em" || name == u"i") {
                piece = u'*' + webWriterText(child) + u'*';
            } else if (name == u"code") {
                piece = u'`' + child.textContent() + u'`';
            } else if (name == u"img") {
                if (child.attribute(u"src")) {
                    piece = image(child);
                }
            } else if (name == u"br") {
                piece = QStringLiteral("\n");
            } else {
                piece = webWriterText(child);
            }
        }
        out.append(piece);
    }
    return text::trim(out);
}

} // namespace kestrine
