/*
 * Turns an HTML tree into markdown by walking it with a stack of steps, one for each element whose
 * children are still being visited. enter() decides what a node becomes and either writes it at
 * once or pushes a step; finish() closes what was opened once the children run out. Words gather
 * in a run, usually _paragraph, until flush() writes them to _out as lines carrying the marks of
 * the open _frames. Whatever begins or ends a block therefore has to flush first. take() hands
 * over the text and resets this state.
 */
#include "core/html/markdown_writer/html_markdown_writer.h"

#include "core/html/html_node.h"
#include "core/html/markdown_writer/html_markdown_writer_impl.h"
#include "core/html/markdown_writer/markdown_characters.h"
#include "core/text/text_util.h"

#include <algorithm>
#include <utility>

namespace kestrine {

using namespace markdown_writer;

bool HtmlMarkdownWriter::Impl::readsOn(const QString& address)
{
    // For such an address enter() also makes a bracketed spelling of the picture and gives the run
    // both.
    return address.contains(u'@') || !pieces::webAddressStarts(address).isEmpty();
}

bool HtmlMarkdownWriter::Impl::leavesOut(const HtmlNode& element, MwTag tag) const
{
    // mwIsNeverShown() is asked only where the tag table has not settled the matter: for names it
    // does not list and for elements outside the HTML namespace.
    return tag == MwTag::Hidden
        || ((tag == MwTag::Transparent || element.elementNamespace() != HtmlNode::Namespace::Html)
            && mwIsNeverShown(element))
        || (!_options.leftOut.isEmpty() && _options.leftOut.contains(element.name())) || mwIsHiddenByPage(element);
}

QString HtmlMarkdownWriter::Impl::take()
{
    // The last paragraph may still be waiting in its run, so it is written before the frames it
    // stands in are cleared.
    flush();
    _frames.clear();
    _separator = Separator::None;
    _held = 0;
    _marksLeft = marksAllowance();
    return text::trim(std::exchange(_out, {}));
}

void HtmlMarkdownWriter::Impl::writeTree(const HtmlNode& node, bool childrenOnly)
{
    // What the page makes of the node's place: under an element it hides, nothing of it shows; its
    // words are visible as the nearest element around it that says so has them.
    std::optional<bool> visible;
    // When only the children are written, the node's own hiding counts for them, so the climb
    // starts at the node. Otherwise enter() checks the node itself and the climb starts at its
    // parent. The nearest statement on visibility wins, while hiding by any ancestor ends the
    // write.
    for (const HtmlNode* around = childrenOnly ? &node : node.parent(); around; around = around->parent()) {
        if (!around->isElement()) {
            continue;
        }
        if (mwIsHiddenByPage(*around)) {
            return;
        }
        if (!visible) {
            visible = mwVisibility(*around);
        }
    }
    _invisible = !visible.value_or(true);
    if (childrenOnly) {
        push(node, Mode::Blocks, _paragraph, After::Nothing);
    } else {
        enter(node, Mode::Blocks, _paragraph);
    }
    // Each round either hands one child to enter() or finishes the top step, so nesting costs
    // entries in _steps and not calls on the thread's stack.
    while (!_steps.empty()) {
        _work.step();
        Step& step = _steps.back();
        // Control is back at the list only after the item's step has finished and flushed, so the
        // output now ends where the item ended.
        if (step.afterItem) {
            step.itemsEnd = _out.size();
            step.afterItem = false;
        }
        const HtmlNode* child = step.next;
        if (!child) {
            // The step is moved out before the pop because finish() still needs its run and its
            // marks.
            Step done = std::move(step);
            _steps.pop_back();
            finish(done);
            continue;
        }
        // Moved on before the child is entered, so that the walk resumes at the sibling when it
        // returns to this step.
        step.next = child->nextSibling();
        // Steps below this one may have left their own visibility here, so it is set again for
        // each child.
        _invisible = step.invisible;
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

HtmlMarkdownWriter::Impl::Step& HtmlMarkdownWriter::Impl::push(const HtmlNode& node, Mode mode, MwRun& run, After after)
{
    // The reference returned is good only until the next push, which may move the steps.
    Step& step = _steps.emplace_back();
    step.node = &node;
    step.next = node.firstChild();
    step.mode = mode;
    step.run = &run;
    step.after = after;
    step.invisible = invisibleIn(node, _invisible);
    return step;
}

void HtmlMarkdownWriter::Impl::enter(const HtmlNode& node, Mode mode, MwRun& run)
{
    if (node.isText()) {
        // Only the text is dropped: elements under an invisible one are still walked, since one of
        // them may be visible again.
        if (!_invisible) {
            run.text(node.text());
        }
        return;
    }
    if (!node.isElement()) {
        return;
    }
    MwTag tag = mwTagOfElement(node);
    if (leavesOut(node, tag)) {
        return;
    }
    if (tag == MwTag::Transparent && mwIsSvgPicture(node)) {
        tag = MwTag::Picture;
    }
    // With headingLevels at 3, "h4" gives 4 and becomes an ordinary block, while "h3" stays a
    // heading.
    if (tag == MwTag::Heading && node.name().at(1).unicode() - u'0' > _options.headingLevels) {
        tag = MwTag::Block;
    }
    if (tag == MwTag::Block && mwIsCodeParagraph(node)) {
        tag = MwTag::Preformatted;
    }
    const bool blocks = mode == Mode::Blocks;
    // An inline element whose words stand apart: a space before it, and one after it (its step's).
    const bool spaced = mwIsInline(tag) && tag != MwTag::Picture && mwStandsApart(node);
    if (spaced) {
        run.space();
    }
    switch (tag) {
    case MwTag::Hidden:
        // leavesOut() has already turned these away; the case completes the switch.
        return;
    case MwTag::Break:
        run.lineBreak();
        return;
    case MwTag::Picture:
        // A picture pushes no step, so its own visibility is worked out here and not in push().
        if (_options.pictureAddress && !invisibleIn(node, _invisible)) {
            if (const std::optional<QString> address = _options.pictureAddress(node)) {
                QString made = pieces::picture(node.attributeOr(u"alt"), *address);
                QString bracketed
                    = readsOn(*address) ? pieces::picture(node.attributeOr(u"alt"), *address, true) : QString();
                // Counted towards the output bound as soon as it is made, and before the moves
                // below give the strings away.
                held(made, bracketed);
                run.markdown(std::move(made), std::move(bracketed));
            }
        }
        return;
    case MwTag::Strong:
    case MwTag::Emphasis: {
        const bool strong = tag == MwTag::Strong;
        // The id goes into the step, so that finishWords() closes the same mark that was opened
        // here.
        const int id = run.open(strong);
        Step& step = push(node, inlineMode(mode), run, After::Mark);
        step.id = id;
        step.strong = strong;
        step.spaced = spaced;
        return;
    }
    case MwTag::Link:
        link(node, mode, run);
        // Relies on link() leaving the link's step on top of the stack.
        _steps.back().spaced = spaced;
        return;
    case MwTag::Code:
        code(node, run);
        // Code has no step for finish() to act on, so its closing space is added here.
        if (spaced) {
            run.space();
        }
        return;
    case MwTag::Heading:
        if (blocks) {
            flush();
            Step& step = push(node, Mode::OneLine, _paragraph, After::Heading);
            // A run of its own keeps the heading's words out of _paragraph until headingEnd()
            // writes them as one line.
            step.own = ownRun(true);
            step.run = step.own.get();
            return;
        }
        break;
    case MwTag::Preformatted:
        // In a table this flushes the rows gathered so far, so the code block comes after them and
        // later rows start a new paragraph.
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
            // The order matters: flush() notes that the item's last block is a paragraph, and
            // startBlock() reads that to let a nested list follow without an empty line.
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
            // An item not directly under a list has no list step to count it, so it gets a bullet.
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
            // The value returned is kept in the step and given back to closeCell() when the cell
            // ends.
            const qsizetype outer = run.openCell();
            push(node, Mode::Table, run, After::Cell).outerCell = outer;
            return;
        }
        // A table nested in a table is handled like a row: an edge before it and one after it.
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
        if (mwStartsSvgLine(node)) {
            separate(mode, run);
        }
        // The mode is handed on unchanged, so a block inside such an element is still written as a
        // block where blocks are allowed.
        push(node, mode, run, After::Nothing).spaced = spaced;
        return;
    }
    // A block where only inline content can stand: its edges part its words from the rest.
    separate(mode, run);
    push(node, mode, run, After::Apart);
}

void HtmlMarkdownWriter::Impl::finish(Step& step)
{
    finishWords(step);
    // Added after the mark or link is closed, so the space falls outside it. A link's own run has
    // been given to spareRun() by now, hence the outer one.
    if (step.spaced) {
        (step.after == After::Link ? step.outer : step.run)->space();
    }
}

void HtmlMarkdownWriter::Impl::finishWords(Step& step)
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
        // The deep variants pushed no frame, so there is none to pop.
        flush();
        return;
    case After::Item:
        // The item's last lines need its marker and indent, so they are written before the frame
        // goes.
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

void HtmlMarkdownWriter::Impl::listChild(Step& list, const HtmlNode& child)
{
    if (!child.isElement() || !child.is(u"li")) {
        enter(child, Mode::Blocks, _paragraph);
        return;
    }
    // An item the page hides is no item: it is not counted either.
    if (leavesOut(child, MwTag::Item)) {
        return;
    }
    flush();
    // A different size means that other content was written since the last item, so this one is
    // set off by an empty line.
    if (_out.size() != list.itemsEnd) {
        startBlock(Separator::EmptyLine);
    }
    // Empty items are counted too.
    list.number = std::min(list.number + 1, kMaxNumber);
    // Set before item() pushes a step, which may move the list's step and leave this reference
    // dangling.
    list.afterItem = true;
    item(child, list.ordered ? QString::number(list.number) + QLatin1String(". ") : QStringLiteral("- "));
}

void HtmlMarkdownWriter::Impl::blockOf(const HtmlNode& node, Mode mode)
{
    // Words before the block become a paragraph of their own instead of running into it.
    flush();
    push(node, mode, _paragraph, After::Block);
}

HtmlMarkdownWriter::HtmlMarkdownWriter(HtmlMarkdownOptions options)
    : _impl(std::make_unique<Impl>(std::move(options)))
{
}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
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
    // A negative size counts as 0. A page of 1000 bytes may write 8 * 1000 + 65536 = 73536
    // characters.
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
    // The limit covers the space and the control characters below it. If nothing else is left,
    // from meets to and the result is empty.
    while (from < to && cleaned.at(from).unicode() <= 0x20) {
        ++from;
    }
    while (to > from && cleaned.at(to - 1).unicode() <= 0x20) {
        --to;
    }
    return cleaned.mid(from, to - from);
}

bool HtmlMarkdownWriter::isHiddenByPage(const HtmlNode& element)
{
    return mwIsHiddenByPage(element);
}

std::optional<bool> HtmlMarkdownWriter::wordsVisibility(const HtmlNode& element)
{
    return mwVisibility(element);
}

QString HtmlMarkdownWriter::oneLineText(const HtmlNode& node)
{
    // A temporary Impl with default options does the work, so no writer's output or state is
    // touched.
    const Impl impl { HtmlMarkdownOptions {} };
    return impl.oneLineText(node);
}

} // namespace kestrine
