#include "features/books/data/html_to_markdown_converter.h"

#include "core/html/html_document.h"
#include "core/html/html_selector.h"
#include "core/text/text_util.h"

namespace kestrine {

namespace {

bool mdIsOneOf(const QString& name, std::initializer_list<QStringView> names)
{
    for (QStringView n : names) {
        if (name == n) {
            return true;
        }
    }
    return false;
}

bool mdIsBlockTag(const QString& name)
{
    return mdIsOneOf(name,
        { u"p", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"ul", u"ol", u"li", u"blockquote", u"table", u"tr", u"td",
            u"th", u"div", u"section", u"article", u"header", u"footer", u"main", u"nav", u"aside", u"hr", u"pre",
            u"figure", u"figcaption", u"dl", u"dt", u"dd", u"form", u"fieldset", u"address" });
}

// The inline tags that have no rule of their own: they give their text.
bool mdIsPlainInlineTag(const QString& name)
{
    return mdIsOneOf(name,
        { u"code", u"sub", u"sup", u"small", u"mark", u"abbr", u"cite", u"q", u"time", u"var", u"kbd", u"samp", u"wbr",
            u"bdo", u"bdi", u"ruby", u"rt", u"rp" });
}

bool mdHasBlockChildren(const HtmlNode& element)
{
    for (const auto& child : element.children()) {
        if (child->isElement() && mdIsBlockTag(child->name())) {
            return true;
        }
    }
    return false;
}

QString mdText(const HtmlNode& element)
{
    return text::trim(element.textContent());
}

// Every run of two or more whitespace characters becomes one space; a lone one stays as it is.
QString mdCollapseWhitespace(const QString& input)
{
    QString out;
    out.reserve(input.size());
    for (qsizetype i = 0; i < input.size();) {
        if (!text::isWhitespace(input.at(i))) {
            out.append(input.at(i++));
            continue;
        }
        qsizetype end = i + 1;
        while (end < input.size() && text::isWhitespace(input.at(end))) {
            ++end;
        }
        out.append(end - i >= 2 ? QChar(u' ') : input.at(i));
        i = end;
    }
    return text::trim(out);
}

// Three or more line feeds in a row become two.
QString mdCollapseBlankLines(const QString& input)
{
    QString out;
    out.reserve(input.size());
    for (qsizetype i = 0; i < input.size();) {
        if (input.at(i) != QLatin1Char('\n')) {
            out.append(input.at(i++));
            continue;
        }
        qsizetype end = i;
        while (end < input.size() && input.at(end) == QLatin1Char('\n')) {
            ++end;
        }
        out.append(end - i >= 3 ? QStringLiteral("\n\n") : input.mid(i, end - i));
        i = end;
    }
    return out;
}

QString mdInline(const HtmlNode& element)
{
    QString out;
    for (const auto& childPtr : element.children()) {
        const HtmlNode& child = *childPtr;
        if (child.isText()) {
            out.append(text::trim(child.text()));
            continue;
        }
        if (!child.isElement()) {
            continue;
        }
        const QString& name = child.name();
        if (name == u"br") {
            out.append(QLatin1Char('\n'));
        } else if (name == u"span") {
            out.append(mdInline(child));
        } else if (name == u"img") {
            const QString src = child.attributeOr(u"src");
            if (!src.isEmpty()) {
                out.append(
                    QLatin1String(" ![") + child.attributeOr(u"alt") + QLatin1String("](") + src + QLatin1String(") "));
            }
        } else {
            const QString t = mdText(child);
            if (t.isEmpty()) {
                continue;
            }
            if (name == u"b" || name == u"strong") {
                out.append(QLatin1String(" **") + t + QLatin1String("** "));
            } else if (name == u"i" || name == u"em") {
                out.append(QLatin1String(" *") + t + QLatin1String("* "));
            } else if (name == u"a") {
                const QString href = child.attributeOr(u"href");
                out.append(
                    href.isEmpty() ? t : QLatin1String(" [") + t + QLatin1String("](") + href + QLatin1String(") "));
            } else if (name == u"code") {
                out.append(QLatin1String(" `") + t + QLatin1String("` "));
            } else {
                out.append(t);
            }
        }
    }
    return mdCollapseWhitespace(out);
}

class MarkdownWriter final {
public:
    QString take() { return std::move(_out); }

    void children(const HtmlNode& node)
    {
        for (const auto& child : node.children()) {
            this->node(*child);
        }
    }

    void node(const HtmlNode& node)
    {
        if (node.isText()) {
            _out.append(text::trim(node.text()));
            return;
        }
        if (node.isElement()) {
            element(node);
        }
    }

private:
    void paragraph(const QString& inlineText)
    {
        if (!inlineText.isEmpty()) {
            _out.append(inlineText).append(QLatin1String("\n\n"));
        }
    }

    void list(const HtmlNode& e, bool ordered)
    {
        int number = 0;
        e.forEachDescendant([&](const HtmlNode& item) {
            if (!item.is(u"li")) {
                return;
            }
            ++number; // empty items are counted too
            const QString line = mdInline(item);
            if (!line.isEmpty()) {
                _out.append(ordered ? QString::number(number) + QLatin1String(". ") : QStringLiteral("- "))
                    .append(line)
                    .append(QLatin1Char('\n'));
            }
        });
        if (!_out.isEmpty() && !_out.endsWith(QLatin1String("\n\n"))) {
            _out.append(QLatin1Char('\n'));
        }
    }

    void element(const HtmlNode& e)
    {
        const QString& name = e.name();
        if (name.size() == 2 && name.at(0) == u'h' && name.at(1) >= u'1' && name.at(1) <= u'6') {
            const int level = name.at(1).unicode() - u'0';
            _out.append(QLatin1Char('\n'))
                .append(QString(level, u'#'))
                .append(QLatin1Char(' '))
                .append(mdText(e))
                .append(QLatin1String("\n\n"));
        } else if (name == u"p") {
            paragraph(mdInline(e));
        } else if (name == u"br") {
            _out.append(QLatin1Char('\n'));
        } else if (name == u"hr") {
            _out.append(QLatin1String("\n---\n\n"));
        } else if (name == u"b" || name == u"strong") {
            _out.append(QLatin1String("**") + mdText(e) + QLatin1String("**"));
        } else if (name == u"i" || name == u"em") {
            _out.append(QLatin1Char('*') + mdText(e) + QLatin1Char('*'));
        } else if (name == u"a") {
            const QString href = e.attributeOr(u"href");
            _out.append(href.isEmpty() ? mdText(e)
                                       : QLatin1Char('[') + mdText(e) + QLatin1String("](") + href + QLatin1Char(')'));
        } else if (name == u"img") {
            const QString src = e.attributeOr(u"src");
            if (!src.isEmpty()) {
                _out.append(
                    QLatin1String("![") + e.attributeOr(u"alt") + QLatin1String("](") + src + QLatin1String(")\n"));
            }
        } else if (name == u"ul" || name == u"ol") {
            list(e, name == u"ol");
        } else if (name == u"blockquote") {
            for (const QString& line : mdText(e).split(QLatin1Char('\n'))) {
                if (!text::isBlank(line)) {
                    _out.append(QLatin1String("> ")).append(line).append(QLatin1Char('\n'));
                }
            }
            _out.append(QLatin1Char('\n'));
        } else if (name == u"div" || name == u"section" || name == u"article") {
            if (mdHasBlockChildren(e)) {
                children(e);
            } else {
                paragraph(mdInline(e));
            }
        } else if (name == u"span") {
            _out.append(mdInline(e));
        } else if (name == u"pre") {
            // Preformatted text collapses into its text, but as a block of its own: the text around
            // it must not run into its first or last line.
            while (!_out.isEmpty() && !_out.endsWith(QLatin1String("\n\n"))) {
                _out.append(u'\n');
            }
            children(e);
            _out.append(QLatin1String("\n\n"));
        } else if (mdIsPlainInlineTag(name)) {
            _out.append(mdText(e));
        } else {
            // body, html, header, footer, main, nav, aside and every other element: its content.
            children(e);
        }
    }

    QString _out;
};

} // namespace

QString HtmlToMarkdownConverter::convert(const QString& html)
{
    if (html.isEmpty()) {
        return {};
    }
    HtmlDocument document = HtmlDocument::parse(html);
    return convertDocument(document);
}

QString HtmlToMarkdownConverter::convertDocument(HtmlDocument& document)
{
    // Removed trees are kept until the end: a script inside an SVG style goes with the style, and
    // its own entry in the list must still point at a live node.
    std::vector<std::unique_ptr<HtmlNode>> removed;
    for (HtmlNode* dropped : querySelectorAll(document.root(), QStringLiteral("script, style"))) {
        removed.push_back(dropped->remove());
    }
    MarkdownWriter writer;
    if (const HtmlNode* body = document.body()) {
        writer.children(*body);
    }
    return text::trim(mdCollapseBlankLines(writer.take()));
}

} // namespace kestrine
