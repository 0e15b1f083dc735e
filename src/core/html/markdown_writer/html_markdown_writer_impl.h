#pragma once

// The writer behind HtmlMarkdownWriter, in three parts: the walk of the tree (what each element
// becomes, html_markdown_writer.cpp), the blocks and their containers' lines
// (html_markdown_writer_blocks.cpp) and the inline pieces a browser shows as words: links, code and
// the text of an element (html_markdown_writer_inline.cpp). Only the writer includes this.

#include "core/html/markdown_writer/html_markdown_writer.h"
#include "core/html/markdown_writer/markdown_inline_run.h"
#include "core/html/markdown_writer/markdown_pieces.h"
#include "core/html/markdown_writer/markdown_tags.h"
#include "core/text/text_work.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <memory>
#include <vector>

namespace kestrine {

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
    QString oneLineText(const HtmlNode& node) const { return markdown_writer::pieces::oneLine(visibleText(node)); }

    // Whether the options leave the element out with all it holds.
    bool leavesOut(const HtmlNode& element) const
    {
        return leavesOut(element, markdown_writer::mwTagOfElement(element));
    }
    bool leavesOut(const HtmlNode& element, markdown_writer::MwTag tag) const;

    void write(const HtmlNode& node) { writeTree(node, false); }

    void writeChildren(const HtmlNode& node) { writeTree(node, true); }

    QString take();

private:
    using MwRun = markdown_writer::MwRun;
    using MwTag = markdown_writer::MwTag;

    // How deep lists and quotations nest in the markdown: deeper ones are written inside the deepest,
    // their words kept (every line carries the marks of all levels it is in).
    static constexpr size_t kMaxContainers = 16;
    // The most runs of links and headings kept for the next ones: a heading and a link in it at once.
    static constexpr size_t kSpareRuns = 4;
    // The most digits markdown reads in an ordered list's number.
    static constexpr int kMaxNumber = 999999999;

    // Whether markdown could read the address as a web or e-mail address on past the link's end.
    static bool readsOn(const QString& address);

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

    // Markdown made for a link or a picture (and the same with its address in angle brackets, when
    // made), held until its paragraph is written: it counts against the page's bound from now on,
    // as the larger of its forms (one of them is written), until the paragraph's lines count it.
    void held(const QString& made, const QString& bracketed)
    {
        _held += std::max(made.size(), bracketed.size());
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
        // An inline element whose words stand apart (mwStandsApart): a space follows it.
        bool spaced = false;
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
        // The page hides the words and pictures of its children (they still part words as they would).
        bool invisible = false;
    };

    // ---- the walk (html_markdown_writer.cpp)

    // Writes the node (or only its children) and everything below it.
    void writeTree(const HtmlNode& node, bool childrenOnly);
    Step& push(const HtmlNode& node, Mode mode, MwRun& run, After after);
    // Writes a node that has no children to walk, or starts one that has (push).
    void enter(const HtmlNode& node, Mode mode, MwRun& run);
    // What follows a node's children.
    void finish(Step& step);
    // What is done once a node's children are written, but for the space after it.
    void finishWords(Step& step);
    // A child of a list: an item is one of its items, anything else stands as it would in the
    // list's container.
    void listChild(Step& list, const HtmlNode& child);
    // A block of blocks (or a table): what it holds stands apart from what is around it.
    void blockOf(const HtmlNode& node, Mode mode);

    // ---- inline pieces (html_markdown_writer_inline.cpp)

    // Calls `enter` with every node below `top` in document order; when it answers true for an
    // element, its children follow and then `leave` with it. Without recursion (see Step).
    template <class Enter, class Leave> static void walkBelow(const HtmlNode& top, Enter&& enter, Leave&& leave);
    // A run of its own for a link's words or a heading's text: one taken before when there is one
    // (a reference page has a link in most of its lines, and a new run costs its memory anew).
    std::unique_ptr<MwRun> ownRun(bool oneLine);
    void spareRun(std::unique_ptr<MwRun> run);
    static Mode inlineMode(Mode mode) { return mode == Mode::OneLine ? Mode::OneLine : Mode::Inline; }
    // The edge of a block inside inline content, a table or a heading.
    static void separate(Mode mode, MwRun& run);
    void link(const HtmlNode& node, Mode mode, MwRun& run);
    void linkEnd(Step& step);
    void code(const HtmlNode& node, MwRun& run);
    // Walks the text a browser shows below `node`: `text` with each of its texts, `lineBreak` at each
    // <br>, `edge` at both edges of each block inside; what the options leave out and what the page
    // hides are passed over (`invisible`: the page hides the words of `node` itself).
    template <class Text, class Break, class Edge>
    void walkShown(const HtmlNode& node, bool invisible, Text&& text, Break&& lineBreak, Edge&& edge) const;
    // The text of an element as a browser shows it, its blocks and breaks as white space.
    QString visibleText(const HtmlNode& node, bool invisible = false) const;
    QString codeText(const HtmlNode& node) const;
    // Whether the page hides the words of `node`, whose parent's are hidden when `parentInvisible`.
    static bool invisibleIn(const HtmlNode& node, bool parentInvisible)
    {
        return !markdown_writer::mwVisibility(node).value_or(!parentInvisible);
    }

    // ---- blocks and the lines of their containers (html_markdown_writer_blocks.cpp)

    // A block ended in the innermost container: whether a list right after it may follow it
    // without an empty line.
    void ended(bool paragraph);
    void headingEnd(Step& step);
    void codeBlock(const HtmlNode& node);
    void item(const HtmlNode& node, const QString& marker);
    void quote(const HtmlNode& node);
    // Writes the paragraph gathered so far.
    void flush();
    // Calls `each` with every line of the text (parted by "\n"), the empty ones too.
    template <class Each> static void eachLine(QStringView text, Each&& each);
    // A block starts in the innermost container: it stands apart from a block before it there.
    void startBlock(Separator wanted);
    // Which containers' marks the next line carries: each that still fits the page's allowance of
    // marks (`separator`: an empty line before it carries their marks too). A container whose marks
    // no longer fit, and every one inside it, is written without them from then on: its blocks then
    // stand in the container around it, their words kept. A page's lines could otherwise each carry
    // the marks of 16 containers, made of a byte or two (a line of preformatted text): a small page
    // would become a large chapter.
    void spendMarks(bool separator);
    // Writes a line of markdown with the marks of the containers it is in, and a backslash before
    // its character at `escapeAt` (none when -1).
    void line(QStringView text, qsizetype escapeAt = -1);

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
    // Whether the page hides the words of the parent of the node entered now.
    bool _invisible = false;
    // The most the page may write, and the markdown made for its links and pictures that is not
    // written yet.
    qsizetype _outputLimit;
    qsizetype _held = 0;
    // What is left of the page's allowance of marks.
    qsizetype _marksLeft;
};

} // namespace kestrine
