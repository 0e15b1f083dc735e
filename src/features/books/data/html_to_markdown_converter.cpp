#include "features/books/data/html_to_markdown_converter.h"

#include "core/html/html_document.h"
#include "core/html/html_selector.h"
#include "core/text/text_util.h"
#include "features/books/data/markdown_pieces.h"

#include <utility>
#include <vector>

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
        if (child->isElement() && markdown_pieces::isBlockTag(child->name())) {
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

// Three or more line feeds in a row become two, except inside the code blocks (given as ranges of
// the input, in order), whose lines stay as they are.
QString mdCollapseBlankLines(const QString& input, const std::vector<std::pair<qsizetype, qsizetype>>& kept)
{
    QString out;
    out.reserve(input.size());
    size_t next = 0;
    for (qsizetype i = 0; i < input.size();) {
        if (next < kept.size() && i == kept[next].first) {
            out.append(QStringView(input).mid(i, kept[next].second - i));
            i = kept[next].second;
            ++next;
            continue;
        }
        if (input.at(i) != QLatin1Char('\n')) {
            out.append(input.at(i++));
            continue;
        }
        const qsizetype stop = next < kept.size() ? kept[next].first : input.size();
        qsizetype end = i;
        while (end < stop && input.at(end) == QLatin1Char('\n')) {
            ++end;
        }
        out.append(end - i >= 3 ? QStringLiteral("\n\n") : input.mid(i, end - i));
        i = end;
    }
    return out;
}

// The pieces of an element's inline content, the source's white space between them kept as spaces.
void mdInlineInto(const HtmlNode& element, markdown_pieces::SpacedText& run)
{
    for (const auto& childPtr : element.children()) {
        const HtmlNode& child = *childPtr;
        if (child.isText()) {
            run.text(child.text());
            continue;
        }
        if (!child.isElement()) {
            continue;
        }
        const QString& name = child.name();
        if (name == u"br") {
            run.lineBreak();
        } else if (name == u"span") {
            mdInlineInto(child, run);
        } else if (name == u"img") {
            const QString src = child.attributeOr(u"src");
            if (!src.isEmpty()) {
                // A picture stands apart from the words beside it.
                run.piece(markdown_pieces::picture(child.attributeOr(u"alt"), src), true, true);
            }
        } else {
            // White space at the ends of a marked text lies between it and its neighbours.
            const QString content = child.textContent();
            const bool before = markdown_pieces::startsWithSpace(content);
            const bool after = markdown_pieces::endsWithSpace(content);
            const QString t = text::trim(content);
            if (name == u"b" || name == u"strong") {
                run.marked(u"**", t, before, after);
            } else if (name == u"i" || name == u"em") {
                run.marked(u"*", t, before, after);
            } else if (name == u"a") {
                const QString href = child.attributeOr(u"href");
                if (href.isEmpty() || t.isEmpty()) {
                    run.words(t, before, after);
                } else {
                    run.piece(markdown_pieces::link(t, href), before, after);
                }
            } else if (name == u"code") {
                run.piece(markdown_pieces::codeSpan(t), before, after);
            } else {
                run.words(t, before, after);
            }
        }
    }
}

QString mdInline(const HtmlNode& element)
{
    QString out;
    markdown_pieces::SpacedText run(out);
    mdInlineInto(element, run);
    return mdCollapseWhitespace(out);
}

class MarkdownWriter final {
public:
    MarkdownWriter() = default;
    // The run of inline pieces writes into this writer's own output.
    MarkdownWriter(const MarkdownWriter&) = delete;
    MarkdownWriter& operator=(const MarkdownWriter&) = delete;

    QString take() { return text::trim(mdCollapseBlankLines(_out, _code)); }

    void children(const HtmlNode& node)
    {
        for (const auto& child : node.children()) {
            this->node(*child);
        }
    }

    void node(const HtmlNode& node)
    {
        if (node.isText()) {
            _run.text(node.text());
            return;
        }
        if (node.isElement()) {
            element(node);
        }
    }

private:
    // A block never runs on from the text before it.
    void startBlock()
    {
        if (!_out.isEmpty() && !_out.endsWith(QLatin1Char('\n'))) {
            _out.append(QLatin1String("\n\n"));
        }
        _run.clearSpace();
    }

    void paragraph(const QString& inlineText)
    {
        if (!inlineText.isEmpty()) {
            startBlock();
            _out.append(inlineText).append(QLatin1String("\n\n"));
        }
    }

    // An inline element among blocks: its markdown, with the white space at the ends of its text outside.
    void inlinePiece(const HtmlNode& e, const QString& markdown)
    {
        const QString content = e.textContent();
        _run.piece(markdown, markdown_pieces::startsWithSpace(content), markdown_pieces::endsWithSpace(content));
    }

    void list(const HtmlNode& e, bool ordered)
    {
        startBlock();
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

    void preformatted(const HtmlNode& e)
    {
        const QString code = markdown_pieces::fencedCode(markdown_pieces::preformattedText(e));
        if (code.isEmpty()) {
            return;
        }
        // A block of its own: the text around it must not run into its first or last line.
        while (!_out.isEmpty() && !_out.endsWith(QLatin1String("\n\n"))) {
            _out.append(u'\n');
        }
        _code.emplace_back(_out.size(), _out.size() + code.size());
        _out.append(code).append(QLatin1String("\n\n"));
        _run.clearSpace();
    }

    void element(const HtmlNode& e)
    {
        const QString& name = e.name();
        if (name.size() == 2 && name.at(0) == u'h' && name.at(1) >= u'1' && name.at(1) <= u'6') {
            const int level = name.at(1).unicode() - u'0';
            // A heading is one line: a line break inside it would end it there.
            _out.append(QLatin1Char('\n'))
                .append(QString(level, u'#'))
                .append(QLatin1Char(' '))
                .append(markdown_pieces::headingText(e.textContent()))
                .append(QLatin1String("\n\n"));
            _run.clearSpace();
        } else if (name == u"p") {
            paragraph(mdInline(e));
        } else if (name == u"br") {
            _run.lineBreak();
        } else if (name == u"hr") {
            startBlock();
            _out.append(QLatin1String("\n---\n\n"));
        } else if (name == u"b" || name == u"strong") {
            _run.elementText(e, u"**");
        } else if (name == u"i" || name == u"em") {
            _run.elementText(e, u"*");
        } else if (name == u"a") {
            const QString href = e.attributeOr(u"href");
            const QString label = mdText(e);
            if (href.isEmpty() || label.isEmpty()) {
                _run.elementText(e);
            } else {
                inlinePiece(e, markdown_pieces::link(label, href));
            }
        } else if (name == u"img") {
            const QString src = e.attributeOr(u"src");
            if (!src.isEmpty()) {
                _run.piece(markdown_pieces::picture(e.attributeOr(u"alt"), src), false, false);
                _run.endLine();
            }
        } else if (name == u"ul" || name == u"ol") {
            list(e, name == u"ol");
        } else if (name == u"blockquote") {
            startBlock();
            if (const QString lines = markdown_pieces::quoteLines(e); !lines.isEmpty()) {
                _out.append(lines).append(QLatin1Char('\n'));
            }
        } else if (name == u"div" || name == u"section" || name == u"article") {
            if (mdHasBlockChildren(e)) {
                children(e);
            } else {
                paragraph(mdInline(e));
            }
        } else if (name == u"span") {
            inlinePiece(e, mdInline(e));
        } else if (name == u"pre") {
            preformatted(e);
        } else if (mdIsPlainInlineTag(name)) {
            _run.elementText(e);
        } else {
            // body, html, header, footer, main, nav, aside and every other element: its content.
            children(e);
        }
    }

    QString _out;
    markdown_pieces::SpacedText _run { _out };
    // Where the code blocks lie in the output.
    std::vector<std::pair<qsizetype, qsizetype>> _code;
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
    return writer.take();
}

} // namespace kestrine
