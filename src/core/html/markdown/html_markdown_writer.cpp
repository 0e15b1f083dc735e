#include "core/html/markdown/html_markdown_writer.h"

#include "core/html/html_node.h"
#include "core/html/markdown/markdown_characters.h"
#include "core/html/markdown/markdown_code_text.h"
#include "core/html/markdown/markdown_inline_run.h"
#include "core/html/markdown/markdown_pieces.h"
#include "core/html/markdown/markdown_tags.h"
#include "core/text/text_util.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kestrine {

using namespace html_markdown;

namespace {

// How deep lists and quotations nest in the markdown: deeper ones are written inside the deepest,
// their words kept (every line carries the marks of all levels it is in).
constexpr size_t kMwMaxContainers = 16;
// The most digits markdown reads in an ordered list's number.
constexpr int kMwMaxNumber = 999999999;

// Whether markdown could read the address as a web or e-mail address on past the link's end.
bool mwReadsOn(const QString& address)
{
    return address.contains(u'@') || !markdown_pieces::webAddressStarts(address).isEmpty();
}

} // namespace

class HtmlMarkdownWriter::Impl final {
public:
    explicit Impl(HtmlMarkdownOptions options)
        : _options(std::move(options))
        , _paragraph(_options.keepSpaces, false)
    {
    }

    // How content is taken where it stands: into blocks of their own, into a table (blocks part
    // words, rows part lines), into inline content (blocks part lines), or onto one line.
    enum class Mode { Blocks, Table, Inline, OneLine };

    // The words of a node on one line, for a title.
    QString oneLineText(const HtmlNode& node) const { return markdown_pieces::oneLine(visibleText(node)); }

    // Whether the options leave the element out with all it holds.
    bool leavesOut(const HtmlNode& element) const { return leavesOut(element, mwTagOf(element.name())); }
    bool leavesOut(const HtmlNode& element, MwTag tag) const
    {
        return tag == MwTag::Hidden || (tag == MwTag::Transparent && mwIsNeverShown(element))
            || (!_options.leftOut.isEmpty() && _options.leftOut.contains(element.name()));
    }

    void write(const HtmlNode& node) { walk(node, Mode::Blocks, _paragraph); }

    void writeChildren(const HtmlNode& node) { children(node, Mode::Blocks, _paragraph); }

    QString take()
    {
        flush();
        _frames.clear();
        _separator = Separator::None;
        return text::trim(std::exchange(_out, {}));
    }

private:
    // What a block needs between it and the block before it in the same container.
    enum class Separator { None, Line, TightList, EmptyLine };

    struct Frame {
        // The marks before the container's first line (a list marker, "> ") and before its others.
        QString first;
        QString rest;
        bool started = false;
        bool item = false;
        bool paragraphLast = false;
    };

    void children(const HtmlNode& node, Mode mode, MwRun& run)
    {
        for (const auto& child : node.children()) {
            walk(*child, mode, run);
        }
    }

    void walk(const HtmlNode& node, Mode mode, MwRun& run)
    {
        if (node.isText()) {
            run.text(node.text());
            return;
        }
        if (!node.isElement()) {
            return;
        }
        MwTag tag = mwTagOf(node.name());
        if (leavesOut(node, tag)) {
            return;
        }
        if (tag == MwTag::Transparent && mwIsSvgPicture(node)) {
            tag = MwTag::Picture;
        }
        if (tag == MwTag::Heading && node.name().at(1).unicode() - u'0' > _options.headingLevels) {
            tag = MwTag::Block;
        }
        if (tag == MwTag::Block && mwIsCodeParagraph(node)) {
            tag = MwTag::Preformatted;
        }
        const bool blocks = mode == Mode::Blocks;
        switch (tag) {
        case MwTag::Hidden:
            return;
        case MwTag::Break:
            run.lineBreak();
            return;
        case MwTag::Picture:
            if (_options.pictureAddress) {
                if (const std::optional<QString> address = _options.pictureAddress(node)) {
                    run.markdown(markdown_pieces::picture(node.attributeOr(u"alt"), *address),
                        mwReadsOn(*address) ? markdown_pieces::picture(node.attributeOr(u"alt"), *address, true)
                                            : QString());
                }
            }
            return;
        case MwTag::Strong:
        case MwTag::Emphasis: {
            const bool strong = tag == MwTag::Strong;
            const int id = run.open(strong);
            children(node, inlineMode(mode), run);
            run.close(id, strong);
            return;
        }
        case MwTag::Link:
            link(node, mode, run);
            return;
        case MwTag::Code:
            code(node, run);
            return;
        case MwTag::Heading:
            if (blocks) {
                heading(node);
                return;
            }
            break;
        case MwTag::Preformatted:
            if (blocks || mode == Mode::Table) {
                codeBlock(node);
            } else {
                // Inline, a code block's lines are lines of the text around it.
                separate(mode, run);
                const QStringList lines = codeText(node).split(u'\n');
                for (qsizetype k = 0; k < lines.size(); ++k) {
                    if (k > 0) {
                        run.lineBreak();
                    }
                    run.text(lines.at(k));
                }
                separate(mode, run);
            }
            return;
        case MwTag::List:
            if (blocks) {
                list(node);
                return;
            }
            break;
        case MwTag::Item:
            if (blocks) {
                item(node, QStringLiteral("- "));
                return;
            }
            break;
        case MwTag::Quote:
            if (blocks) {
                quote(node);
                return;
            }
            break;
        case MwTag::Table:
        case MwTag::Row:
        case MwTag::Cell:
            if (blocks) {
                // A table is one paragraph: its rows (and a table in it) are lines of it.
                blockOf(node, tag == MwTag::Table ? Mode::Table : Mode::Blocks);
                return;
            }
            if (mode == Mode::Table && tag == MwTag::Cell) {
                const qsizetype outer = run.openCell();
                children(node, Mode::Table, run);
                run.closeCell(outer);
                return;
            }
            if (mode == Mode::Table) {
                run.rowEdge();
                children(node, Mode::Table, run);
                run.rowEdge();
                return;
            }
            break;
        case MwTag::Rule:
            if (blocks) {
                flush();
                startBlock(Separator::EmptyLine);
                // As an item's first line, "- ---" would be one rule without the item.
                line(!_frames.empty() && !_frames.back().started ? QStringLiteral("***") : QStringLiteral("---"));
                ended(false);
                return;
            }
            separate(mode, run);
            return;
        case MwTag::Block:
            if (blocks) {
                blockOf(node, Mode::Blocks);
                return;
            }
            break;
        case MwTag::Transparent:
            children(node, mode, run);
            return;
        }
        // A block where only inline content can stand: its edges part its words from the rest.
        separate(mode, run);
        children(node, mode, run);
        separate(mode, run);
    }

    // A block of blocks (or a table): what it holds stands apart from what is around it.
    void blockOf(const HtmlNode& node, Mode mode)
    {
        flush();
        children(node, mode, _paragraph);
        flush();
    }

    // A block ended in the innermost container: whether a list right after it may follow it
    // without an empty line.
    void ended(bool paragraph)
    {
        if (!_frames.empty()) {
            _frames.back().paragraphLast = paragraph;
        }
    }

    static Mode inlineMode(Mode mode) { return mode == Mode::OneLine ? Mode::OneLine : Mode::Inline; }

    // The edge of a block inside inline content, a table or a heading.
    static void separate(Mode mode, MwRun& run)
    {
        if (mode == Mode::Inline) {
            run.edge();
        } else if (mode == Mode::Table) {
            run.cellEdge();
        } else {
            run.space();
        }
    }

    void link(const HtmlNode& node, Mode mode, MwRun& run)
    {
        std::optional<QString> address;
        if (!_inLink && _options.linkAddress) {
            address = _options.linkAddress(node);
            if (address && !HtmlMarkdownWriter::isLinkAddress(*address)) {
                address.reset();
            }
        }
        if (!address) {
            // Its words, as if it were no link.
            children(node, mode, run);
            return;
        }
        MwRun words(_options.keepSpaces, mode == Mode::OneLine);
        const bool outer = std::exchange(_inLink, true);
        children(node, inlineMode(mode), words);
        _inLink = outer;
        // White space and breaks at the ends of a link's words lie outside it.
        const bool before = words.startsWithSpace();
        const bool after = words.endsWithSpace();
        const QString label = words.take();
        if (label.isEmpty()) {
            if (before || after) {
                run.space();
            }
            return;
        }
        if (before) {
            run.space();
        }
        run.markdown(markdown_pieces::link(label, *address),
            mwReadsOn(*address) ? markdown_pieces::link(label, *address, true) : QString());
        if (after) {
            run.space();
        }
    }

    void code(const HtmlNode& node, MwRun& run)
    {
        const QString text = mwSpaces(visibleText(node), run.keepSpaces());
        // White space at the ends of the code lies between it and its neighbours (markdown would
        // take one space off each end of a span).
        const qsizetype from = mwLeadingSpace(text);
        const qsizetype to = mwTrailingSpace(text);
        if (from > 0) {
            run.text(u" ");
        }
        if (to > from) {
            run.code(text.mid(from, to - from));
        }
        if (to < text.size() && to > 0) {
            run.text(u" ");
        }
    }

    // The text of an element as a browser shows it, its blocks and breaks as white space.
    QString visibleText(const HtmlNode& node) const
    {
        QString out;
        for (const auto& childPtr : node.children()) {
            const HtmlNode& child = *childPtr;
            if (child.isText()) {
                mwAppend(out, child.text());
            } else if (const MwTag tag = mwTagOf(child.name()); child.isElement() && !leavesOut(child, tag)) {
                if (tag == MwTag::Break) {
                    out.append(u' ');
                    continue;
                }
                const bool separated = !mwIsInline(tag);
                if (separated) {
                    out.append(u' ');
                }
                out.append(visibleText(child));
                if (separated) {
                    out.append(u' ');
                }
            }
        }
        return out;
    }

    QString codeText(const HtmlNode& node) const
    {
        MwCodeText text(mwIsCodeParagraph(node));
        codeTextOf(node, text);
        return text.take();
    }

    void codeTextOf(const HtmlNode& node, MwCodeText& text) const
    {
        for (const auto& childPtr : node.children()) {
            const HtmlNode& child = *childPtr;
            if (child.isText()) {
                text.text(child.text());
            } else if (const MwTag tag = mwTagOf(child.name()); child.isElement() && !leavesOut(child, tag)) {
                if (tag == MwTag::Break) {
                    text.lineBreak();
                    continue;
                }
                const bool block = !mwIsInline(tag);
                if (block) {
                    text.edge();
                }
                codeTextOf(child, text);
                if (block) {
                    text.edge();
                }
            }
        }
    }

    void heading(const HtmlNode& node)
    {
        flush();
        MwRun run(_options.keepSpaces, true);
        children(node, Mode::OneLine, run);
        QString text = run.take();
        if (text.isEmpty()) {
            return;
        }
        // A run of "#" at the end would be read as the heading's closing marks.
        if (text.endsWith(u'#')) {
            qsizetype start = text.size();
            while (start > 0 && text.at(start - 1) == u'#') {
                --start;
            }
            markdown_pieces::insertBackslash(text, start);
        }
        const int level = node.name().at(1).unicode() - u'0';
        startBlock(Separator::EmptyLine);
        line(QString(level, u'#') + u' ' + text);
        ended(false);
    }

    void codeBlock(const HtmlNode& node)
    {
        flush();
        const QString code = markdown_pieces::fencedCode(codeText(node));
        if (code.isEmpty()) {
            return;
        }
        startBlock(Separator::EmptyLine);
        eachLine(code, [this](QStringView codeLine) { line(codeLine); });
        ended(false);
    }

    void list(const HtmlNode& node)
    {
        flush();
        startBlock(Separator::TightList);
        const bool ordered = _options.numberedItems && node.is(u"ol");
        int number = 0;
        // Where the last item ended: text of the list's own between items is a paragraph of the
        // container, after which the items go on as a list of their own.
        qsizetype itemsEnd = _out.size();
        for (const auto& childPtr : node.children()) {
            const HtmlNode& child = *childPtr;
            if (child.isElement() && child.is(u"li")) {
                flush();
                if (_out.size() != itemsEnd) {
                    startBlock(Separator::EmptyLine);
                }
                // Empty items are counted too.
                number = std::min(number + 1, kMwMaxNumber);
                item(child, ordered ? QString::number(number) + QLatin1String(". ") : QStringLiteral("- "));
                itemsEnd = _out.size();
            } else {
                walk(child, Mode::Blocks, _paragraph);
            }
        }
        flush();
        ended(false);
    }

    void item(const HtmlNode& node, const QString& marker)
    {
        flush();
        if (_frames.size() >= kMwMaxContainers) {
            startBlock(Separator::EmptyLine);
            children(node, Mode::Blocks, _paragraph);
            flush();
            return;
        }
        _frames.push_back({ marker, QString(marker.size(), u' '), false, true, false });
        children(node, Mode::Blocks, _paragraph);
        flush();
        _frames.pop_back();
    }

    void quote(const HtmlNode& node)
    {
        flush();
        startBlock(Separator::EmptyLine);
        if (_frames.size() >= kMwMaxContainers) {
            children(node, Mode::Blocks, _paragraph);
            flush();
            return;
        }
        _frames.push_back({ QStringLiteral("> "), QStringLiteral("> "), false, false, false });
        children(node, Mode::Blocks, _paragraph);
        flush();
        _frames.pop_back();
        ended(false);
    }

    // Writes the paragraph gathered so far.
    void flush()
    {
        if (_paragraph.isEmpty()) {
            return;
        }
        _paragraph.takeInto(_lines);
        if (_lines.isEmpty()) {
            return;
        }
        startBlock(Separator::EmptyLine);
        eachLine(_lines, [this](QStringView paragraphLine) {
            line(paragraphLine, markdown_pieces::lineStartEscape(paragraphLine));
        });
        ended(true);
    }

    // Calls `each` with every line of the text (parted by "\n"), the empty ones too.
    template <class Each> static void eachLine(QStringView text, Each&& each)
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

    // A block starts in the innermost container: it stands apart from a block before it there.
    void startBlock(Separator wanted)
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

    // Writes a line of markdown with the marks of the containers it is in, and a backslash before
    // its character at `escapeAt` (none when -1).
    void line(QStringView text, qsizetype escapeAt = -1)
    {
        if (!_out.isEmpty()) {
            Separator separator = _separator;
            if (separator == Separator::TightList) {
                // A list right after an item's paragraph needs no empty line where markdown lets it
                // interrupt the paragraph: a bullet, or a number 1.
                separator = Separator::EmptyLine;
                for (const Frame& frame : _frames) {
                    if (!frame.started) {
                        if (frame.first.startsWith(QLatin1String("- "))
                            || frame.first.startsWith(QLatin1String("1. "))) {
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
                    if (frame.started) {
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
            mwAppend(_out, frame.started ? frame.rest : frame.first);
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
    }

    HtmlMarkdownOptions _options;
    QString _out;
    MwRun _paragraph;
    // The lines of the paragraph written last, kept for the next.
    QString _lines;
    std::vector<Frame> _frames;
    Separator _separator = Separator::None;
    bool _inLink = false;
};

HtmlMarkdownWriter::HtmlMarkdownWriter(HtmlMarkdownOptions options)
    : _impl(std::make_unique<Impl>(std::move(options)))
{
}

HtmlMarkdownWriter::~HtmlMarkdownWriter() = default;

void HtmlMarkdownWriter::write(const HtmlNode& node)
{
    _impl->write(node);
}

void HtmlMarkdownWriter::writeChildren(const HtmlNode& node)
{
    _impl->writeChildren(node);
}

QString HtmlMarkdownWriter::take()
{
    return _impl->take();
}

QString HtmlMarkdownWriter::pictureAttribute(const HtmlNode& element)
{
    return mwPictureAttribute(element);
}

bool HtmlMarkdownWriter::isLinkAddress(QStringView address)
{
    return mwIsLinkAddress(address);
}

QString HtmlMarkdownWriter::oneLineText(const HtmlNode& node)
{
    const Impl impl { HtmlMarkdownOptions {} };
    return impl.oneLineText(node);
}

} // namespace kestrine
