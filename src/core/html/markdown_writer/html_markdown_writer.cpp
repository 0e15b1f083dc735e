#include "core/html/markdown_writer/html_markdown_writer.h"

#include "core/html/html_node.h"
#include "core/html/markdown_writer/markdown_characters.h"
#include "core/html/markdown_writer/markdown_code_text.h"
#include "core/html/markdown_writer/markdown_inline_run.h"
#include "core/html/markdown_writer/markdown_pieces.h"
#include "core/html/markdown_writer/markdown_tags.h"
#include "core/text/text_util.h"
#include "core/text/text_work.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kestrine {

using namespace markdown_writer;

namespace {

// How deep lists and quotations nest in the markdown: deeper ones are written inside the deepest,
// their words kept (every line carries the marks of all levels it is in).
constexpr size_t kMwMaxContainers = 16;
// The most runs of links and headings kept for the next ones: a heading and a link in it at once.
constexpr size_t kMwSpareRuns = 4;
// The most digits markdown reads in an ordered list's number.
constexpr int kMwMaxNumber = 999999999;

// Whether markdown could read the address as a web or e-mail address on past the link's end.
bool mwReadsOn(const QString& address)
{
    return address.contains(u'@') || !pieces::webAddressStarts(address).isEmpty();
}

} // namespace

class HtmlMarkdownWriter::Impl final {
public:
    explicit Impl(HtmlMarkdownOptions options)
        : _options(std::move(options))
        , _work(_options.work ? *_options.work : _ownWork)
        , _paragraph(_options.keepSpaces, false, _work)
        , _outputLimit(std::min(HtmlMarkdownWriter::outputBound(_options.pageBytes), _options.maxOutput))
        , _marksLeft(marksAllowance())
    {
    }

    // How content is taken where it stands: into blocks of their own, into a table (blocks part
    // words, rows part lines), into inline content (blocks part lines), or onto one line.
    enum class Mode { Blocks, Table, Inline, OneLine };

    // The words of a node on one line, for a title.
    QString oneLineText(const HtmlNode& node) const { return pieces::oneLine(visibleText(node)); }

    // Whether the options leave the element out with all it holds.
    bool leavesOut(const HtmlNode& element) const { return leavesOut(element, mwTagOf(element.name())); }
    bool leavesOut(const HtmlNode& element, MwTag tag) const
    {
        return tag == MwTag::Hidden || (tag == MwTag::Transparent && mwIsNeverShown(element))
            || (!_options.leftOut.isEmpty() && _options.leftOut.contains(element.name()));
    }

    void write(const HtmlNode& node) { writeTree(node, false); }

    void writeChildren(const HtmlNode& node) { writeTree(node, true); }

    QString take()
    {
        flush();
        _frames.clear();
        _separator = Separator::None;
        _held = 0;
        _marksLeft = marksAllowance();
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
        // Its marks are no longer written: the page's allowance of marks is spent.
        bool dropped = false;
    };

    // The characters of containers' marks the page's lines may carry in all.
    qsizetype marksAllowance() const
    {
        return HtmlMarkdownWriter::kMarksPerByte * std::max<qsizetype>(0, _options.pageBytes)
            + HtmlMarkdownWriter::kMarksBase;
    }

    // Markdown made for a link or a picture, held until its paragraph is written: it counts
    // against the page's bound from now on.
    void held(qsizetype made)
    {
        _held += made;
        checkBound();
    }

    void checkBound() const
    {
        // Held markdown past the bound fails before anything is written too.
        if (_held > _outputLimit || _out.size() > _outputLimit - _held) {
            throw HtmlMarkdownWriter::TooLarge();
        }
    }

    // What is done once a node's children are written.
    enum class After : quint8 {
        Nothing,
        Mark, // the mark closes
        Link, // the link's words are written as a link
        Heading, // the heading's line is written
        Block, // what the block holds stands apart
        Item, // the item's container closes
        DeepItem, // an item past the deepest container: its blocks stand apart
        Quote, // the quotation's container closes
        DeepQuote,
        List, // the list ends
        Cell, // a table's cell ends
        Row, // a table's row (or a table in a table) ends
        Apart, // a block where only inline content stands: its edge parts its words
    };

    // A node whose children are being written, and what follows them. The walk keeps these on a
    // stack of its own rather than recursing: a page nests up to HtmlDocument::kMaxDepth levels, and
    // a frame or two of the processor's stack for each would want more than a thread may have.
    struct Step {
        const HtmlNode* node = nullptr;
        // The child written next.
        const HtmlNode* next = nullptr;
        Mode mode = Mode::Blocks;
        // Where the children's inline content goes.
        MwRun* run = nullptr;
        After after = After::Nothing;
        // A mark's id and kind.
        int id = 0;
        bool strong = false;
        // The run a link's words or a heading's text are gathered in, and where a link is written.
        std::unique_ptr<MwRun> own;
        MwRun* outer = nullptr;
        QString address;
        bool outerInLink = false;
        // The cell a table's cell is in.
        qsizetype outerCell = 0;
        // A list: its items numbered, the last number, where its last item ended and whether the
        // child written last was an item.
        bool ordered = false;
        int number = 0;
        qsizetype itemsEnd = 0;
        bool afterItem = false;
    };

    // Writes the node (or only its children) and everything below it.
    void writeTree(const HtmlNode& node, bool childrenOnly)
    {
        if (childrenOnly) {
            push(node, Mode::Blocks, _paragraph, After::Nothing);
        } else {
            enter(node, Mode::Blocks, _paragraph);
        }
        while (!_steps.empty()) {
            _work.step();
            Step& step = _steps.back();
            if (step.afterItem) {
                step.itemsEnd = _out.size();
                step.afterItem = false;
            }
            const HtmlNode* child = step.next;
            if (!child) {
                Step done = std::move(step);
                _steps.pop_back();
                finish(done);
                continue;
            }
            step.next = child->nextSibling();
            if (step.after == After::List) {
                listChild(step, *child);
            } else {
                // The step may move as children are pushed: what it lends is taken first.
                const Mode mode = step.mode;
                MwRun& run = *step.run;
                enter(*child, mode, run);
            }
        }
    }

    Step& push(const HtmlNode& node, Mode mode, MwRun& run, After after)
    {
        Step& step = _steps.emplace_back();
        step.node = &node;
        step.next = node.firstChild();
        step.mode = mode;
        step.run = &run;
        step.after = after;
        return step;
    }

    // Writes a node that has no children to walk, or starts one that has (push).
    void enter(const HtmlNode& node, Mode mode, MwRun& run)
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
                    QString made = pieces::picture(node.attributeOr(u"alt"), *address);
                    QString bracketed
                        = mwReadsOn(*address) ? pieces::picture(node.attributeOr(u"alt"), *address, true) : QString();
                    held(made.size() + bracketed.size());
                    run.markdown(std::move(made), std::move(bracketed));
                }
            }
            return;
        case MwTag::Strong:
        case MwTag::Emphasis: {
            const bool strong = tag == MwTag::Strong;
            const int id = run.open(strong);
            Step& step = push(node, inlineMode(mode), run, After::Mark);
            step.id = id;
            step.strong = strong;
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
                flush();
                Step& step = push(node, Mode::OneLine, _paragraph, After::Heading);
                step.own = ownRun(true);
                step.run = step.own.get();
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
                flush();
                startBlock(Separator::TightList);
                // Where the last item ended: text of the list's own between items is a paragraph of
                // the container, after which the items go on as a list of their own.
                const qsizetype itemsEnd = _out.size();
                Step& step = push(node, Mode::Blocks, _paragraph, After::List);
                step.ordered = _options.numberedItems && node.is(u"ol");
                step.itemsEnd = itemsEnd;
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
                push(node, Mode::Table, run, After::Cell).outerCell = outer;
                return;
            }
            if (mode == Mode::Table) {
                run.rowEdge();
                push(node, Mode::Table, run, After::Row);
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
            push(node, mode, run, After::Nothing);
            return;
        }
        // A block where only inline content can stand: its edges part its words from the rest.
        separate(mode, run);
        push(node, mode, run, After::Apart);
    }

    // What follows a node's children.
    void finish(Step& step)
    {
        switch (step.after) {
        case After::Nothing:
            return;
        case After::Mark:
            step.run->close(step.id, step.strong);
            return;
        case After::Link:
            linkEnd(step);
            spareRun(std::move(step.own));
            return;
        case After::Heading:
            headingEnd(step);
            spareRun(std::move(step.own));
            return;
        case After::Block:
        case After::DeepItem:
        case After::DeepQuote:
            flush();
            return;
        case After::Item:
            flush();
            _frames.pop_back();
            return;
        case After::Quote:
            flush();
            _frames.pop_back();
            ended(false);
            return;
        case After::List:
            flush();
            ended(false);
            return;
        case After::Cell:
            step.run->closeCell(step.outerCell);
            return;
        case After::Row:
            step.run->rowEdge();
            return;
        case After::Apart:
            separate(step.mode, *step.run);
            return;
        }
    }

    // A child of a list: an item is one of its items, anything else stands as it would in the
    // list's container.
    void listChild(Step& list, const HtmlNode& child)
    {
        if (!child.isElement() || !child.is(u"li")) {
            enter(child, Mode::Blocks, _paragraph);
            return;
        }
        flush();
        if (_out.size() != list.itemsEnd) {
            startBlock(Separator::EmptyLine);
        }
        // Empty items are counted too.
        list.number = std::min(list.number + 1, kMwMaxNumber);
        list.afterItem = true;
        item(child, list.ordered ? QString::number(list.number) + QLatin1String(". ") : QStringLiteral("- "));
    }

    // A block of blocks (or a table): what it holds stands apart from what is around it.
    void blockOf(const HtmlNode& node, Mode mode)
    {
        flush();
        push(node, mode, _paragraph, After::Block);
    }

    // Calls `enter` with every node below `top` in document order; when it answers true for an
    // element, its children follow and then `leave` with it. Without recursion (see Step).
    template <class Enter, class Leave> static void walkBelow(const HtmlNode& top, Enter&& enter, Leave&& leave)
    {
        const HtmlNode* node = top.firstChild();
        while (node) {
            const bool descend = enter(*node);
            if (descend && node->firstChild()) {
                node = node->firstChild();
                continue;
            }
            if (descend) {
                leave(*node);
            }
            while (!node->nextSibling()) {
                node = node->parent();
                if (!node || node == &top) {
                    return;
                }
                leave(*node);
            }
            node = node->nextSibling();
        }
    }

    // A run of its own for a link's words or a heading's text: one taken before when there is one
    // (a reference page has a link in most of its lines, and a new run costs its memory anew).
    std::unique_ptr<MwRun> ownRun(bool oneLine)
    {
        if (_spareRuns.empty()) {
            return std::make_unique<MwRun>(_options.keepSpaces, oneLine, _work);
        }
        std::unique_ptr<MwRun> run = std::move(_spareRuns.back());
        _spareRuns.pop_back();
        run->restart(oneLine);
        return run;
    }

    void spareRun(std::unique_ptr<MwRun> run)
    {
        if (run && _spareRuns.size() < kMwSpareRuns) {
            _spareRuns.push_back(std::move(run));
        }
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
            push(node, mode, run, After::Nothing);
            return;
        }
        Step& step = push(node, inlineMode(mode), run, After::Link);
        step.own = ownRun(mode == Mode::OneLine);
        step.run = step.own.get();
        step.outer = &run;
        step.address = *std::move(address);
        step.outerInLink = std::exchange(_inLink, true);
    }

    void linkEnd(Step& step)
    {
        _inLink = step.outerInLink;
        MwRun& words = *step.own;
        MwRun& run = *step.outer;
        // White space and breaks at the ends of a link's words lie outside it.
        const bool before = words.startsWithSpace();
        const bool after = words.endsWithSpace();
        words.takeInto(_label);
        const QString& label = _label;
        if (label.isEmpty()) {
            if (before || after) {
                run.space();
            }
            return;
        }
        if (before) {
            run.space();
        }
        QString made = pieces::link(label, step.address);
        QString bracketed = mwReadsOn(step.address) ? pieces::link(label, step.address, true) : QString();
        held(made.size() + bracketed.size());
        run.markdown(std::move(made), std::move(bracketed));
        if (after) {
            run.space();
        }
    }

    void code(const HtmlNode& node, MwRun& run)
    {
        // Most code holds no white space: mwSpaces would give it back as it is.
        QString text = visibleText(node);
        if (std::any_of(text.cbegin(), text.cend(), mwIsSpace)) {
            text = mwSpaces(text, run.keepSpaces());
        }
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

    // Walks the text a browser shows below `node`: `text` with each of its texts, `lineBreak` at each
    // <br>, `edge` at both edges of each block inside; what the options leave out is passed over.
    template <class Text, class Break, class Edge>
    void walkShown(const HtmlNode& node, Text&& text, Break&& lineBreak, Edge&& edge) const
    {
        walkBelow(
            node,
            [&](const HtmlNode& child) {
                _work.step();
                if (child.isText()) {
                    text(child.text());
                    return false;
                }
                if (!child.isElement()) {
                    return false;
                }
                const MwTag tag = mwTagOf(child.name());
                if (leavesOut(child, tag)) {
                    return false;
                }
                if (tag == MwTag::Break) {
                    lineBreak();
                    return false;
                }
                if (!mwIsInline(tag)) {
                    edge();
                }
                return true;
            },
            [&](const HtmlNode& element) {
                if (!mwIsInline(mwTagOf(element.name()))) {
                    edge();
                }
            });
    }

    // The text of an element as a browser shows it, its blocks and breaks as white space.
    QString visibleText(const HtmlNode& node) const
    {
        QString out;
        const auto space = [&out] { out.append(u' '); };
        walkShown(
            node, [&out](QStringView text) { mwAppend(out, text); }, space, space);
        return out;
    }

    QString codeText(const HtmlNode& node) const
    {
        MwCodeText text(mwIsCodeParagraph(node));
        walkShown(
            node, [&text](QStringView piece) { text.text(piece); }, [&text] { text.lineBreak(); },
            [&text] { text.edge(); });
        return text.take();
    }

    void headingEnd(Step& step)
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
        line(QString(level, u'#') + u' ' + text);
        _held = 0;
        ended(false);
    }

    void codeBlock(const HtmlNode& node)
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

    void item(const HtmlNode& node, const QString& marker)
    {
        flush();
        if (_frames.size() >= kMwMaxContainers) {
            startBlock(Separator::EmptyLine);
            push(node, Mode::Blocks, _paragraph, After::DeepItem);
            return;
        }
        _frames.push_back({ marker, QString(marker.size(), u' '), false, true, false });
        push(node, Mode::Blocks, _paragraph, After::Item);
    }

    void quote(const HtmlNode& node)
    {
        flush();
        startBlock(Separator::EmptyLine);
        if (_frames.size() >= kMwMaxContainers) {
            push(node, Mode::Blocks, _paragraph, After::DeepQuote);
            return;
        }
        _frames.push_back({ QStringLiteral("> "), QStringLiteral("> "), false, false, false });
        push(node, Mode::Blocks, _paragraph, After::Quote);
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
        eachLine(
            _lines, [this](QStringView paragraphLine) { line(paragraphLine, pieces::lineStartEscape(paragraphLine)); });
        _held = 0;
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

    // Which containers' marks the next line carries: each that still fits the page's allowance of
    // marks (`separator`: an empty line before it carries their marks too). A container whose marks
    // no longer fit, and every one inside it, is written without them from then on: its blocks then
    // stand in the container around it, their words kept. A page's lines could otherwise each carry
    // the marks of 16 containers, made of a byte or two (a line of preformatted text): a small page
    // would become a large chapter.
    void spendMarks(bool separator)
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

    // Writes a line of markdown with the marks of the containers it is in, and a backslash before
    // its character at `escapeAt` (none when -1).
    void line(QStringView text, qsizetype escapeAt = -1)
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

    HtmlMarkdownOptions _options;
    TextWork _ownWork;
    TextWork& _work;
    QString _out;
    MwRun _paragraph;
    // The lines of the paragraph written last, kept for the next; the same for a link's words.
    QString _lines;
    QString _label;
    // Runs taken, for the next links and headings (see ownRun).
    std::vector<std::unique_ptr<MwRun>> _spareRuns;
    std::vector<Frame> _frames;
    std::vector<Step> _steps;
    Separator _separator = Separator::None;
    bool _inLink = false;
    // The most the page may write, and the markdown made for its links and pictures that is not
    // written yet.
    qsizetype _outputLimit;
    qsizetype _held = 0;
    // What is left of the page's allowance of marks.
    qsizetype _marksLeft;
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

qsizetype HtmlMarkdownWriter::outputBound(qsizetype pageBytes)
{
    return kOutputPerByte * std::max<qsizetype>(0, pageBytes) + kOutputBase;
}

const char* HtmlMarkdownWriter::TooLarge::what() const noexcept
{
    return "the page's markdown would pass its bound";
}

QString HtmlMarkdownWriter::pictureAttribute(const HtmlNode& element)
{
    return mwPictureAttribute(element);
}

bool HtmlMarkdownWriter::isLinkAddress(QStringView address)
{
    return mwIsLinkAddress(address);
}

QString HtmlMarkdownWriter::attributeAddress(QStringView address)
{
    QString cleaned;
    cleaned.reserve(address.size());
    for (const QChar c : address) {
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

QString HtmlMarkdownWriter::oneLineText(const HtmlNode& node)
{
    const Impl impl { HtmlMarkdownOptions {} };
    return impl.oneLineText(node);
}

} // namespace kestrine
