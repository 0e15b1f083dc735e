// The blocks the writer writes and the lines of the containers (list items, quotations) they
// stand in.
#include "core/html/markdown_writer/html_markdown_writer_impl.h"

#include "core/html/html_node.h"
#include "core/html/markdown_writer/markdown_characters.h"

namespace kestrine {

using namespace markdown_writer;

void HtmlMarkdownWriter::Impl::ended(bool paragraph)
{
    if (!_frames.empty()) {
        _frames.back().paragraphLast = paragraph;
    }
}

void HtmlMarkdownWriter::Impl::headingEnd(Step& step)
{
    QString text = step.own->take();
    if (text.isEmpty()) {
        return;
    }
    // A run of "#" at the end would be read as the heading's closing marks.
    if (text.endsWith(u'#')) {
        qsizetype start = text.size();
        while (start > 0 && text.at(start - 1) == u'#') {
            --start;
        }
        pieces::insertBackslash(text, start);
    }
    const int level = step.node->name().at(1).unicode() - u'0';
    startBlock(Separator::EmptyLine);
    // What was held is in the line now.
    _held = 0;
    line(QString(level, u'#') + u' ' + text);
    ended(false);
}

void HtmlMarkdownWriter::Impl::codeBlock(const HtmlNode& node)
{
    flush();
    const QString code = pieces::fencedCode(codeText(node));
    if (code.isEmpty()) {
        return;
    }
    startBlock(Separator::EmptyLine);
    eachLine(code, [this](QStringView codeLine) { line(codeLine); });
    ended(false);
}

void HtmlMarkdownWriter::Impl::item(const HtmlNode& node, const QString& marker)
{
    flush();
    if (_frames.size() >= kMaxContainers) {
        startBlock(Separator::EmptyLine);
        push(node, Mode::Blocks, _paragraph, After::DeepItem);
        return;
    }
    _frames.push_back({ marker, QString(marker.size(), u' '), false, true, false });
    push(node, Mode::Blocks, _paragraph, After::Item);
}

void HtmlMarkdownWriter::Impl::quote(const HtmlNode& node)
{
    flush();
    startBlock(Separator::EmptyLine);
    if (_frames.size() >= kMaxContainers) {
        push(node, Mode::Blocks, _paragraph, After::DeepQuote);
        return;
    }
    _frames.push_back({ QStringLiteral("> "), QStringLiteral("> "), false, false, false });
    push(node, Mode::Blocks, _paragraph, After::Quote);
}

void HtmlMarkdownWriter::Impl::flush()
{
    if (_paragraph.isEmpty()) {
        return;
    }
    _paragraph.takeInto(_lines);
    // What was held is in the lines now, which count as they are written: a paragraph of links
    // counted twice would fail within its bound.
    _held = 0;
    if (_lines.isEmpty()) {
        return;
    }
    startBlock(Separator::EmptyLine);
    eachLine(
        _lines, [this](QStringView paragraphLine) { line(paragraphLine, pieces::lineStartEscape(paragraphLine)); });
    ended(true);
}

template <class Each> void HtmlMarkdownWriter::Impl::eachLine(QStringView text, Each&& each)
{
    for (qsizetype at = 0; at <= text.size();) {
        qsizetype end = text.indexOf(u'\n', at);
        if (end < 0) {
            end = text.size();
        }
        each(text.mid(at, end - at));
        at = end + 1;
    }
}

void HtmlMarkdownWriter::Impl::startBlock(Separator wanted)
{
    const bool content = _frames.empty() ? !_out.isEmpty() : _frames.back().started;
    if (!content) {
        return;
    }
    if (wanted == Separator::TightList
        && !(_frames.empty() ? false : _frames.back().item && _frames.back().paragraphLast)) {
        wanted = Separator::EmptyLine;
    }
    if (_separator == Separator::EmptyLine || wanted == Separator::EmptyLine) {
        _separator = Separator::EmptyLine;
    } else if (_separator == Separator::TightList || wanted == Separator::TightList) {
        _separator = Separator::TightList;
    } else {
        _separator = wanted;
    }
}

void HtmlMarkdownWriter::Impl::spendMarks(bool separator)
{
    bool spent = false;
    for (Frame& frame : _frames) {
        if (frame.dropped) {
            continue;
        }
        const qsizetype width
            = (frame.started ? frame.rest.size() : frame.first.size()) + (separator ? frame.rest.size() : 0);
        if (spent || width > _marksLeft) {
            spent = true;
            frame.dropped = true;
            frame.started = true;
            continue;
        }
        _marksLeft -= width;
    }
}

void HtmlMarkdownWriter::Impl::line(QStringView text, qsizetype escapeAt)
{
    spendMarks(!_out.isEmpty() && _separator != Separator::None && _separator != Separator::Line);
    if (!_out.isEmpty()) {
        Separator separator = _separator;
        if (separator == Separator::TightList) {
            // A list right after an item's paragraph needs no empty line where markdown lets it
            // interrupt the paragraph: a bullet, or a number 1.
            separator = Separator::EmptyLine;
            for (const Frame& frame : _frames) {
                if (!frame.started) {
                    if (frame.first.startsWith(QLatin1String("- ")) || frame.first.startsWith(QLatin1String("1. "))) {
                        separator = Separator::Line;
                    }
                    break;
                }
            }
        }
        _out.append(u'\n');
        if (separator == Separator::EmptyLine) {
            // The empty line between two blocks of a container keeps the container's marks
            // (">" of a quotation), without their spaces.
            QString marks;
            for (const Frame& frame : _frames) {
                if (frame.started && !frame.dropped) {
                    marks.append(frame.rest);
                }
            }
            while (marks.endsWith(u' ')) {
                marks.chop(1);
            }
            _out.append(marks).append(u'\n');
        }
    }
    _separator = Separator::None;
    for (Frame& frame : _frames) {
        if (!frame.dropped) {
            mwAppend(_out, frame.started ? frame.rest : frame.first);
        }
        frame.started = true;
    }
    if (escapeAt >= 0) {
        mwAppend(_out, text.left(escapeAt));
        mwAppend(_out, u"\\");
        mwAppend(_out, text.mid(escapeAt));
    } else {
        mwAppend(_out, text);
    }
    if (text.isEmpty()) {
        // An empty line of code keeps no spaces of the containers' marks.
        const qsizetype lineStart = _out.lastIndexOf(u'\n') + 1;
        qsizetype end = _out.size();
        while (end > lineStart && _out.at(end - 1) == u' ') {
            --end;
        }
        _out.truncate(end);
    }
    checkBound();
}

} // namespace kestrine
