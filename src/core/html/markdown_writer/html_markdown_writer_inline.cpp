// The inline pieces of the writer: links, code, and the words a browser shows of an element.
#include "core/html/markdown_writer/html_markdown_writer_impl.h"

#include "core/html/html_node.h"
#include "core/html/markdown_writer/markdown_characters.h"
#include "core/html/markdown_writer/markdown_code_text.h"

#include <algorithm>
#include <utility>

namespace kestrine {

using namespace markdown_writer;

template <class Enter, class Leave>
void HtmlMarkdownWriter::Impl::walkBelow(const HtmlNode& top, Enter&& enter, Leave&& leave)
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

std::unique_ptr<MwRun> HtmlMarkdownWriter::Impl::ownRun(bool oneLine)
{
    if (_spareRuns.empty()) {
        return std::make_unique<MwRun>(_options.keepSpaces, oneLine, _work);
    }
    std::unique_ptr<MwRun> run = std::move(_spareRuns.back());
    _spareRuns.pop_back();
    run->restart(oneLine);
    return run;
}

void HtmlMarkdownWriter::Impl::spareRun(std::unique_ptr<MwRun> run)
{
    if (run && _spareRuns.size() < kSpareRuns) {
        _spareRuns.push_back(std::move(run));
    }
}

void HtmlMarkdownWriter::Impl::separate(Mode mode, MwRun& run)
{
    if (mode == Mode::Inline) {
        run.edge();
    } else if (mode == Mode::Table) {
        run.cellEdge();
    } else {
        run.space();
    }
}

void HtmlMarkdownWriter::Impl::link(const HtmlNode& node, Mode mode, MwRun& run)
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

void HtmlMarkdownWriter::Impl::linkEnd(Step& step)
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
    QString bracketed = readsOn(step.address) ? pieces::link(label, step.address, true) : QString();
    held(made, bracketed);
    run.markdown(std::move(made), std::move(bracketed));
    if (after) {
        run.space();
    }
}

void HtmlMarkdownWriter::Impl::code(const HtmlNode& node, MwRun& run)
{
    // Most code holds no white space: mwSpaces would give it back as it is.
    QString text = visibleText(node, invisibleIn(node, _invisible));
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
void HtmlMarkdownWriter::Impl::walkShown(
    const HtmlNode& node, bool invisible, Text&& text, Break&& lineBreak, Edge&& edge) const
{
    // The elements open in the walk whose style gives their words a visibility of their own, and
    // that visibility: the innermost decides.
    std::vector<std::pair<const HtmlNode*, bool>> visibility;
    const auto hidden = [&] { return visibility.empty() ? invisible : visibility.back().second; };
    walkBelow(
        node,
        [&](const HtmlNode& child) {
            _work.step();
            if (child.isText()) {
                if (!hidden()) {
                    text(child.text());
                }
                return false;
            }
            if (!child.isElement()) {
                return false;
            }
            const MwTag tag = mwTagOfElement(child);
            if (leavesOut(child, tag)) {
                return false;
            }
            if (tag == MwTag::Break) {
                lineBreak();
                return false;
            }
            if (const std::optional<bool> visible = mwVisibility(child)) {
                visibility.emplace_back(&child, !*visible);
            }
            // What stands apart though inline parts words as a block does.
            if (!mwIsInline(tag) || mwStartsSvgLine(child) || mwStandsApart(child)) {
                edge();
            }
            return true;
        },
        [&](const HtmlNode& element) {
            if (!visibility.empty() && visibility.back().first == &element) {
                visibility.pop_back();
            }
            if (!mwIsInline(mwTagOfElement(element)) || mwStandsApart(element)) {
                edge();
            }
        });
}

QString HtmlMarkdownWriter::Impl::visibleText(const HtmlNode& node, bool invisible) const
{
    QString out;
    const auto space = [&out] { out.append(u' '); };
    walkShown(
        node, invisible, [&out](QStringView text) { mwAppend(out, text); }, space, space);
    return out;
}

QString HtmlMarkdownWriter::Impl::codeText(const HtmlNode& node) const
{
    MwCodeText text(mwIsCodeParagraph(node));
    walkShown(
        node, invisibleIn(node, _invisible), [&text](QStringView piece) { text.text(piece); },
        [&text] { text.lineBreak(); }, [&text] { text.edge(); });
    return text.take();
}

} // namespace kestrine
