#include "features/books/data/markdown_pieces.h"

#include "core/html/html_node.h"
#include "core/text/text_util.h"

#include <QStringList>

#include <algorithm>

namespace kestrine::markdown_pieces {

bool startsWithSpace(QStringView text)
{
    return !text.isEmpty() && text::isWhitespace(text.front());
}

bool endsWithSpace(QStringView text)
{
    return !text.isEmpty() && text::isWhitespace(text.back());
}

QString oneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        if (text::isWhitespace(c)) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty()) {
            out.append(u' ');
        }
        blank = false;
        out.append(c);
    }
    return out;
}

void SpacedText::piece(QStringView content, bool spaceBefore, bool spaceAfter)
{
    if (content.isEmpty()) {
        _pending = _pending || spaceBefore || spaceAfter;
        return;
    }
    if ((_pending || spaceBefore) && !_out.isEmpty() && !endsWithSpace(_out) && !startsWithSpace(content)) {
        _out.append(u' ');
    }
    _out.append(content);
    _pending = spaceAfter;
}

void SpacedText::text(QStringView source)
{
    piece(text::trimView(source), startsWithSpace(source), endsWithSpace(source));
}

QString preformattedText(const HtmlNode& element)
{
    QString text;
    element.forEachDescendant([&text](const HtmlNode& node) {
        if (node.isText()) {
            text.append(node.text());
        } else if (node.is(u"br")) {
            text.append(u'\n');
        }
    });
    return text;
}

QString fencedCode(const QString& code)
{
    QStringList lines = code.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
    }
    while (!lines.isEmpty() && text::isBlank(lines.front())) {
        lines.removeFirst();
    }
    while (!lines.isEmpty() && text::isBlank(lines.back())) {
        lines.removeLast();
    }
    if (lines.isEmpty()) {
        return {};
    }
    const QString body = lines.join(u'\n');
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : body) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const QString fence(std::max<qsizetype>(3, longest + 1), u'`');
    return fence + u'\n' + body + u'\n' + fence;
}

} // namespace kestrine::markdown_pieces
