/*
 * Turns md4c's enter, leave and text events into edits at one QTextCursor, so events must come in
 * document order with each block's leave after its enter. Plain text goes straight into the
 * document in the format on top of _spans. Code, formulas and image descriptions are gathered
 * through _capture and inserted when they end, except streamed code, which is inserted as it
 * comes. A table is recorded whole in _table, then becomes a single object or is replayed through
 * these same methods. _reuseBlock carries the main state between steps: whether the cursor stands
 * in an empty block that the next content should take over.
 */
#include "shared/markdown/markdown_builder.h"

#include "core/html/html_references.h"
#include "shared/markdown/code/code_highlighter.h"
#include "shared/markdown/markdown_inserts.h"
#include "shared/markdown/markdown_links.h"
#include "shared/markdown/markdown_live_updates.h"
#include "shared/markdown/markdown_long_text.h"
#include "shared/markdown/markdown_renderer.h"
#include "shared/markdown/markdown_table_capture.h"
#include "shared/markdown/markdown_table_object.h"
#include "shared/markdown/math/math_typesetter.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <md4c.h>

#include <algorithm>
#include <utility>

namespace kestrine {

namespace {

// Joins the pieces md4c cuts an attribute into, decoding the entities. For "a&amp;b" the offsets
// are 0, 1, 6 and 7: a plain piece, an entity and a plain piece, which give "a&b".
QString markdownAttribute(const MD_ATTRIBUTE& attribute)
{
    QString out;
    // md4c leaves the attribute empty, without offsets, where there is none (an indented code block's
    // language).
    if (!attribute.substr_offsets) {
        return out;
    }
    // The offsets hold one entry more than there are pieces, equal to the size. That entry ends
    // the loop and makes reading i + 1 valid for the last piece.
    for (unsigned i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        const MD_OFFSET from = attribute.substr_offsets[i];
        const MD_OFFSET to = attribute.substr_offsets[i + 1];
        const QString piece = QString::fromUtf8(attribute.text + from, qsizetype(to - from));
        switch (attribute.substr_types[i]) {
        case MD_TEXT_ENTITY:
            out += html_references::decodeWhole(piece);
            break;
        case MD_TEXT_NULLCHAR:
            out += QChar::ReplacementCharacter;
            break;
        default:
            out += piece;
        }
    }
    return out;
}

// A font sized in points reports a pixel size of -1; QFontInfo then tells the size it really gets.
qreal markdownFontPixels(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// The TeX fonts' x-height is 0.442 em; formulas are scaled so theirs matches the text's, as browsers
// do with MathJax, within reason.
constexpr qreal kMarkdownTexXHeight = 0.442;

// Beside a formula past kMarkdownMaxFormulaLength, shown as its source.
constexpr auto kMarkdownFormulaTooLong = "公式太长，按原文显示";

} // namespace

MarkdownBuilder::MarkdownBuilder(QTextCursor& cursor, const MarkdownOptions& options)
    : _cursor(cursor)
    , _options(options)
    , _formats(options.style)
{
    // The bottom entry is the format of plain text. popFormat never removes it, so _spans.last()
    // is always valid, and its type -1 equals no md4c span, so leaveSpan cannot match it.
    _spans.append(_formats.text());
    _spanTypes.append(-1);
    _leafFormat = _formats.paragraph();
    // A block's length counts its separator, so 1 means empty. A cursor in a block that already
    // has text makes the first content start a block of its own.
    _reuseBlock = _cursor.block().length() <= 1;
    if (_reuseBlock) {
        _cursor.setBlockFormat(_leafFormat);
        _cursor.setBlockCharFormat(_spans.last());
    }
}

// Defined here, where MarkdownTableCapture is a complete type, as the unique_ptr in _table needs
// to delete it.
MarkdownBuilder::~MarkdownBuilder() = default;

// Fetched on first need, by a formula that must wait or a picture that needs a serial, and kept
// for the later calls.
MarkdownLiveUpdates& MarkdownBuilder::updates()
{
    if (!_updates) {
        _updates = MarkdownLiveUpdates::of(_cursor.document());
    }
    return *_updates;
}

// The new entry is the enclosing format with the change merged in, so nested styles add up:
// emphasis inside strong text is both italic and bold. _spans and _spanTypes must grow and shrink
// together, since leaveSpan checks the one before dropping from the other.
void MarkdownBuilder::pushFormat(const QTextCharFormat& change, int span)
{
    QTextCharFormat format = _spans.last();
    format.merge(change);
    _spans.append(format);
    _spanTypes.append(span);
}

void MarkdownBuilder::popFormat()
{
    if (_spans.size() > 1) {
        _spans.removeLast();
        _spanTypes.removeLast();
    }
}

// Begins a block in the current text format, so a caller that changes that format, as for a
// heading, must push it first. An empty block at the cursor is taken over instead of leaving a
// blank line before the new one.
void MarkdownBuilder::startBlock(const QTextBlockFormat& format)
{
    _freeAfterTable = false;
    _leafEnded = false;
    _leafFormat = format;
    _afterDisplay = false;
    if (_reuseBlock) {
        // Merged, so a list item keeps its place in the list.
        _cursor.mergeBlockFormat(format);
        _cursor.setBlockCharFormat(_spans.last());
    } else {
        _cursor.insertBlock(format, _spans.last());
    }
    _reuseBlock = false;
}

// Takes one of the limited places for frames and tables in the frame around the cursor. It must be
// asked before the cursor moves into the new frame, and a true answer uses the place up. Frames
// nested in another count on that one, not on its parent. A frame without the property counts from
// 0, and a refusal leaves the count as it is.
bool MarkdownBuilder::takeFramePlace()
{
    // Counted on the frame itself, so that a text built a block at a time (each its own builder)
    // counts as one built whole: Qt's own list of a frame's frames leaves out the tables made since
    // the edit began.
    static constexpr const char* kPlaces = "kestrineMarkdownFrames";
    QTextFrame* frame = _cursor.currentFrame();
    const int places = frame->property(kPlaces).toInt();
    if (places >= kMarkdownMaxFramesSideBySide) {
        return false;
    }
    frame->setProperty(kPlaces, places + 1);
    return true;
}

void MarkdownBuilder::insertText(const QString& text)
{
    // The block of a display formula is centred, so text after it needs a new block in the
    // paragraph's own format. In "a $$x$$ b" the "b" gets one.
    if (_afterDisplay) {
        QTextBlockFormat format = _leafFormat;
        _cursor.insertBlock(format, _spans.last());
        _afterDisplay = false;
    }
    _continuedBlocks += insertMarkdownText(_cursor, text, _spans.last());
    _reuseBlock = false;
}

// Call this before inserting the frame, while the cursor is still in the empty block.
void MarkdownBuilder::collapseFreeBlock()
{
    _freeAfterTable = false;
    // A frame or table inserted at an empty block leaves that block in front of it: keep it from
    // taking a line (unless it is a list item, whose bullet it carries, or holds a written marker).
    if (_reuseBlock && !_cursor.block().textList() && _cursor.block().length() <= 1) {
        _cursor.setBlockFormat(_formats.collapsed());
    }
}

// Moves the cursor out of a finished frame. lastPosition() is still inside it, so one more step is
// needed to the block QTextDocument keeps after each frame. If that block is empty, the next
// content takes it over instead of adding another.
void MarkdownBuilder::leaveFrame(QTextFrame* frame)
{
    _freeAfterTable = false;
    _cursor.setPosition(frame->lastPosition());
    _cursor.movePosition(QTextCursor::NextBlock);
    _reuseBlock = _cursor.block().length() <= 1;
    if (_reuseBlock) {
        _cursor.setBlockFormat(_formats.paragraph());
    }
}

// While _reuseBlock holds, the paragraph goes into the existing block and gets no indent here. A
// second paragraph in an item two lists deep gets an indent of 2.
QTextBlockFormat MarkdownBuilder::paragraphFormat() const
{
    QTextBlockFormat format = insideQuote() ? _formats.quoteParagraph() : _formats.paragraph();
    // A later paragraph of a list item lines up with the item's text.
    if (const int depth = listDepth(); depth > 0 && !_reuseBlock && innermostIsItem()) {
        format.setIndent(depth);
    }
    return format;
}

// md4c sends no paragraph events for the text of a tight list item, so text can follow a heading
// or rule there with no block begun for it. Without this it would run on in the heading's own
// block.
void MarkdownBuilder::startTextAfterLeaf()
{
    if (_leafEnded && _capture == Capture::None) {
        startBlock(paragraphFormat());
    }
}

void MarkdownBuilder::enterCell(bool header, int align)
{
    Container* table = nullptr;
    // Searched from the innermost container outwards, so the nearest table is the one found.
    for (qsizetype i = _containers.size() - 1; i >= 0; --i) {
        if (_containers[i].kind == Container::Kind::Table) {
            table = &_containers[i];
            break;
        }
    }
    // Pushed ahead of the early returns below, because leaveBlock pops one format for every cell,
    // whether or not it found a place.
    pushFormat(header ? _formats.tableHeaderText() : QTextCharFormat());
    if (table && !table->table) {
        // A table written as rows of text: its cells part with a bar.
        if (table->column > 0) {
            insertText(QStringLiteral(" | "));
        }
        return;
    }
    // Without a table, or past the edge of its grid, there is no cell to go to, and the cursor
    // stays where it is.
    if (!table || table->row >= table->table->rows() || table->column >= table->table->columns()) {
        return;
    }
    QTextTableCell cell = table->table->cellAt(table->row, table->column);
    if (header) {
        cell.setFormat(_formats.headerCell());
    }
    _cursor = cell.firstCursorPosition();
    QTextBlockFormat format;
    format.setAlignment(markdownCellAlignment(align));
    _cursor.setBlockFormat(format);
    _cursor.setBlockCharFormat(_spans.last());
    // The cell's first block has just been set up and the text goes right into it, as md4c sends
    // no paragraph inside a cell.
    _reuseBlock = false;
}

// A table being recorded takes every event first; after that, an open capture swallows the blocks.
// Only then does the event touch the document. Each block that gets this far starts a new count of
// spans against kMarkdownSpansPerBlock.
void MarkdownBuilder::enterBlock(int type, const void* detail)
{
    if (_table) {
        _table->enterBlock(type, detail);
        return;
    }
    if (_capture != Capture::None) {
        return;
    }
    _leafEnded = false;
    _spansInBlock = 0;
    // finishTable may send the recorded table through here again; _replayingTable then lets it
    // reach the switch instead of being recorded a second time.
    if (type == MD_BLOCK_TABLE && !_replayingTable) {
        _table = std::make_unique<MarkdownTableCapture>(detail);
        return;
    }
    switch (type) {
    case MD_BLOCK_DOC:
        break;
    case MD_BLOCK_QUOTE:
        enterQuote();
        break;
    case MD_BLOCK_UL:
        enterList(false, 1);
        break;
    case MD_BLOCK_OL:
        enterList(true, static_cast<const MD_BLOCK_OL_DETAIL*>(detail)->start);
        break;
    case MD_BLOCK_LI:
        enterItem(detail);
        break;
    case MD_BLOCK_HR:
        startBlock(_formats.rule());
        break;
    case MD_BLOCK_H: {
        const int level = int(static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level);
        // Pushed before startBlock, which gives the new block the format on top of the stack.
        // leaveBlock pops it.
        pushFormat(_formats.headingText(level));
        startBlock(_formats.heading(level));
        break;
    }
    // Nothing is inserted yet: finishCode needs the whole text, both to drop its last line feed
    // and to highlight it.
    case MD_BLOCK_CODE: {
        _codeLanguage = markdownCodeLanguage(detail);
        _capture = Capture::Code;
        _captured.clear();
        break;
    }
    case MD_BLOCK_HTML:
    case MD_BLOCK_P:
        startBlock(paragraphFormat());
        break;
    case MD_BLOCK_TABLE: {
        const auto* table = static_cast<const MD_BLOCK_TABLE_DETAIL*>(detail);
        const int rows = int(table->head_row_count + table->body_row_count);
        const int columns = int(table->col_count);
        collapseFreeBlock();
        // No container is added for an empty table, so leaveBlock has none to take off.
        if (rows <= 0 || columns <= 0) {
            break;
        }
        // Past the frames one frame may hold, its rows are lines of text (no QTextTable).
        QTextTable* created = takeFramePlace() ? _cursor.insertTable(rows, columns, _formats.table(columns)) : nullptr;
        // A null table marks one written as rows of text. The row, cell and leave events all test
        // for it.
        _containers.append({ .kind = Container::Kind::Table, .table = created });
        break;
    }
    case MD_BLOCK_TR:
        // Each row of a table written as text is a paragraph. In a real table enterCell finds the
        // place from the row and column counts.
        if (!_containers.isEmpty() && _containers.last().kind == Container::Kind::Table && !_containers.last().table) {
            startBlock(paragraphFormat());
        }
        break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
        enterCell(type == MD_BLOCK_TH, static_cast<const MD_BLOCK_TD_DETAIL*>(detail)->align);
        break;
    default:
        break;
    }
}

// Undoes what enterBlock did and asks the same questions in the same order, so an event ends up
// with whoever took its enter.
void MarkdownBuilder::leaveBlock(int type, const void*)
{
    if (_table) {
        // The end of the table itself is not passed on to the capture; it sets off finishTable.
        if (type == MD_BLOCK_TABLE) {
            finishTable();
        } else {
            _table->leaveBlock(type);
        }
        return;
    }
    if (_capture == Capture::Code || _capture == Capture::StreamedCode) {
        if (type == MD_BLOCK_CODE) {
            _capture == Capture::Code ? finishCode() : finishCodeStream();
        }
        return;
    }
    _leafEnded = type == MD_BLOCK_H || type == MD_BLOCK_HR;
    switch (type) {
    case MD_BLOCK_QUOTE:
        leaveQuote();
        break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
        // Levels in _flat are ended before those in _containers. _nesting and _listLevels go down
        // only when a list container is taken off.
        if (!_flat.empty()) {
            if (_flat.back().kind == FlatLevel::Kind::List) {
                _flat.pop_back();
            }
        } else if (!_containers.isEmpty()) {
            const Container list = _containers.takeLast();
            if (list.kind == Container::Kind::List) {
                --_nesting;
                --_listLevels;
            }
        }
        break;
    case MD_BLOCK_LI:
        leaveItem();
        break;
    case MD_BLOCK_H:
        popFormat();
        break;
    // Only a real table has a frame to leave. After rows of text the cursor is already in the
    // surrounding text.
    case MD_BLOCK_TABLE:
        if (!_containers.isEmpty() && _containers.last().kind == Container::Kind::Table) {
            if (QTextTable* table = _containers.takeLast().table) {
                leaveFrame(table);
            }
        }
        break;
    case MD_BLOCK_TR:
        if (!_containers.isEmpty() && _containers.last().kind == Container::Kind::Table) {
            // These counts are how enterCell finds its cell: after one row and two cells, the next
            // cell is at row 1, column 2.
            ++_containers.last().row;
            _containers.last().column = 0;
        }
        break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
        popFormat();
        if (!_containers.isEmpty() && _containers.last().kind == Container::Kind::Table) {
            ++_containers.last().column;
        }
        break;
    default:
        break;
    }
}

// Addresses and titles are decoded at once, since md4c's detail is valid only during the callback,
// while a recorded table or an image uses them later.
void MarkdownBuilder::enterSpan(int type, const void* detail)
{
    if (_table) {
        if (type == MD_SPAN_A) {
            _table->enterSpan(type, markdownAttribute(static_cast<const MD_SPAN_A_DETAIL*>(detail)->href));
        } else if (type == MD_SPAN_IMG) {
            const auto* image = static_cast<const MD_SPAN_IMG_DETAIL*>(detail);
            _table->enterSpan(type, markdownAttribute(image->src), markdownAttribute(image->title));
        } else {
            _table->enterSpan(type);
        }
        return;
    }
    if (_capture == Capture::ImageAlt || _capture == Capture::Code || _capture == Capture::StreamedCode) {
        // Counts the spans open inside an image's description, so leaveSpan can tell the image's
        // own end from that of an image within it. In "![a *b*](c)" the emphasis takes the depth
        // to 1 and back to 0, and the next leave ends the image.
        _captureDepth += _capture == Capture::ImageAlt ? 1 : 0;
        return;
    }
    startTextAfterLeaf();
    switch (type) {
    case MD_SPAN_EM:
    case MD_SPAN_STRONG:
    case MD_SPAN_DEL:
    case MD_SPAN_CODE:
        // Past the limit a span still pushes an entry, with nothing changed, so its leave has one
        // to pop. Its text looks like the text around it.
        pushFormat(++_spansInBlock > kMarkdownSpansPerBlock ? QTextCharFormat() : spanFormat(type, QString()), type);
        break;
    case MD_SPAN_A:
        // Links do not nest: with math on md4c finds an address in a link's label ("[http://a](b)"),
        // which must not take the text to another address. A link is a span too: each address is a
        // format of its own.
        pushFormat(_spanTypes.contains(MD_SPAN_A) || ++_spansInBlock > kMarkdownSpansPerBlock
                ? QTextCharFormat()
                : spanFormat(type, markdownAttribute(static_cast<const MD_SPAN_A_DETAIL*>(detail)->href)),
            type);
        break;
    case MD_SPAN_IMG: {
        const auto* image = static_cast<const MD_SPAN_IMG_DETAIL*>(detail);
        _imageSource = markdownAttribute(image->src);
        _imageTitle = markdownAttribute(image->title);
        _capture = Capture::ImageAlt;
        _captureDepth = 0;
        _captured.clear();
        break;
    }
    case MD_SPAN_LATEXMATH:
    case MD_SPAN_LATEXMATH_DISPLAY:
        _capture = type == MD_SPAN_LATEXMATH ? Capture::Math : Capture::DisplayMath;
        _captured.clear();
        break;
    default:
        // Spans without a look of their own are pushed all the same, to keep the stack in step
        // with leaveSpan.
        pushFormat(QTextCharFormat(), type);
        break;
    }
}

void MarkdownBuilder::leaveSpan(int type, const void*)
{
    if (_table) {
        _table->leaveSpan(type);
        return;
    }
    if (_capture == Capture::ImageAlt) {
        if (type == MD_SPAN_IMG && _captureDepth == 0) {
            finishImage();
        } else {
            --_captureDepth;
        }
        return;
    }
    // Any leave ends a formula; its type is not compared.
    if (_capture == Capture::Math || _capture == Capture::DisplayMath) {
        finishMath(_capture == Capture::DisplayMath);
        return;
    }
    // md4c can leave a span it never entered (a formula whose opening "$" stood in an address): that
    // leave ends nothing.
    if (_spanTypes.last() == type) {
        popFormat();
    }
}

// Gives the plain characters for one piece of md4c text. The "\n" for a hard break serves captured
// text, because text() handles a break in running text itself.
QString markdownCodeText(int type, QString text)
{
    switch (type) {
    case MD_TEXT_NULLCHAR:
        return QString(QChar::ReplacementCharacter);
    case MD_TEXT_BR:
        return QStringLiteral("\n");
    case MD_TEXT_SOFTBR:
        return QStringLiteral(" ");
    case MD_TEXT_ENTITY:
        return html_references::decodeWhole(text);
    default:
        return text;
    }
}

// Expects the detail of a code block. An indented block has no language and gives an empty string;
// "C++" gives "c++".
QString markdownCodeLanguage(const void* codeDetail)
{
    return markdownAttribute(static_cast<const MD_BLOCK_CODE_DETAIL*>(codeDetail)->lang).trimmed().toLower();
}

void MarkdownBuilder::text(int type, QString text)
{
    if (_table) {
        // Passed on with its type and not yet decoded, so a replay can send the same event through
        // here again.
        _table->text(type, text);
        return;
    }
    // QTextCursor starts a new block at "\n", while a line separator breaks the line inside the
    // paragraph. A hard break therefore stays within its block's format and list item.
    text = type == MD_TEXT_BR && _capture == Capture::None ? QString(QChar::LineSeparator)
                                                           : markdownCodeText(type, std::move(text));
    if (_capture == Capture::StreamedCode) {
        streamCode(text);
        return;
    }
    if (_capture != Capture::None) {
        _captured += text;
        return;
    }
    startTextAfterLeaf();
    insertText(text);
}

// Returns just what the span changes, for the caller to merge over the surrounding format. A link
// that is not active gives an empty format, so its label reads as ordinary text with no address.
// Recorded tables get their span formats from here too, so both kinds of text look alike.
QTextCharFormat MarkdownBuilder::spanFormat(int type, const QString& href) const
{
    QTextCharFormat format;
    switch (type) {
    case MD_SPAN_EM:
        format.setFontItalic(true);
        break;
    case MD_SPAN_STRONG:
        format.setFontWeight(QFont::Bold);
        break;
    case MD_SPAN_DEL:
        format.setFontStrikeOut(true);
        break;
    case MD_SPAN_CODE:
        format = _formats.inlineCode();
        break;
    case MD_SPAN_A:
        if (isActiveMarkdownLink(QUrl(href))) {
            format = _formats.link(href);
        }
        break;
    default:
        break;
    }
    return format;
}

void MarkdownBuilder::finishTable()
{
    // Moved out first, which leaves _table null. Otherwise the replayed events would be sent back
    // to the capture instead of the document.
    const std::unique_ptr<MarkdownTableCapture> table = std::move(_table);
    if (!table->isSimple()) {
        _replayingTable = true;
        table->replay(*this);
        _replayingTable = false;
        return;
    }
    // A table frame that holds the one table object, with the margins of a QTextTable.
    const QTextTableFormat tableFormat = _formats.table(1);
    const MarkdownTablePointer model
        = table->model(_spans.last(), _formats.tableHeaderText(), tableFormat.borderBrush().color(),
            tableFormat.cellPadding(), [this](int type, const QString& href) { return spanFormat(type, href); });
    MarkdownTableObject::registerOn(_cursor.document());
    if (!takeFramePlace()) {
        // The table object in a block of its own, with the table's margins.
        QTextBlockFormat block;
        block.setTopMargin(tableFormat.topMargin());
        block.setBottomMargin(tableFormat.bottomMargin());
        startBlock(block);
        // The format is given the position the object character is about to take, so it must be
        // made before the insertion moves the cursor.
        _cursor.insertText(QString(QChar::ObjectReplacementCharacter),
            MarkdownTableObject::format(_spans.last(), model, _cursor.position()));
        return;
    }
    collapseFreeBlock();
    QTextFrameFormat frameFormat;
    frameFormat.setTopMargin(tableFormat.topMargin());
    frameFormat.setBottomMargin(tableFormat.bottomMargin());
    frameFormat.setBorder(0);
    frameFormat.setPadding(0);
    QTextFrame* frame = _cursor.insertFrame(frameFormat);
    _cursor.setBlockFormat(QTextBlockFormat());
    _cursor.setBlockCharFormat(_spans.last());
    _cursor.insertText(QString(QChar::ObjectReplacementCharacter),
        MarkdownTableObject::format(_spans.last(), model, _cursor.position()));
    leaveFrame(frame);
    // Set after leaveFrame, which clears it. It stays true only until the next block or frame
    // begins.
    _freeAfterTable = _reuseBlock;
}

void MarkdownBuilder::finishCode()
{
    _capture = Capture::None;
    QString code = _captured;
    // md4c ends the last line of code with a line feed too, which would show as an empty line. One
    // is removed, so code that really ends in a blank line keeps it.
    if (code.endsWith(QLatin1Char('\n'))) {
        code.chop(1);
    }
    const QTextCharFormat base = _formats.codeText();
    // Highlighted after the chop, since the runs count positions in exactly the text that is
    // inserted.
    const QList<CodeRun> runs = _options.highlightCode ? highlightCode(code, _codeLanguage) : QList<CodeRun> {};
    if (!takeFramePlace()) {
        // Its lines without their box.
        startBlock(_formats.codeLine());
        _cursor.setBlockCharFormat(base);
        _continuedBlocks += insertCodeText(_cursor, code, base, runs);
        _reuseBlock = false;
        return;
    }
    collapseFreeBlock();
    QTextFrame* frame = _cursor.insertFrame(_formats.codeFrame(_codeLanguage));
    _cursor.setBlockFormat(_formats.codeLine());
    _cursor.setBlockCharFormat(base);
    _continuedBlocks += insertCodeText(_cursor, code, base, runs);
    leaveFrame(frame);
}

// Opens a code block whose text is inserted piece by piece, with runs worked out beforehand. The
// runs must be in order, must not overlap, and must count from the start of the block's whole
// text. Inside a table or another capture it acts as a plain enterBlock, and the runs are not
// used.
void MarkdownBuilder::enterCodeStream(const void* detail, const QList<CodeRun>& runs)
{
    if (_table || _capture != Capture::None) {
        enterBlock(MD_BLOCK_CODE, detail);
        return;
    }
    // What enterBlock and finishCode do, with nothing between them: a captured block swallows all.
    _leafEnded = false;
    _spansInBlock = 0;
    _codeLanguage = markdownCodeLanguage(detail);
    _codeRuns = runs;
    // _codeRun is the first run not yet passed and _codeOffset the number of UTF-16 units already
    // inserted. Both last across calls of streamCode, so they must start at zero for each block.
    _codeRun = 0;
    _codeOffset = 0;
    _codeFeedHeld = false;
    const QTextCharFormat base = _formats.codeText();
    if (!takeFramePlace()) {
        // Tells finishCodeStream that there is no frame to leave.
        _codeFrame = nullptr;
        startBlock(_formats.codeLine());
        _cursor.setBlockCharFormat(base);
    } else {
        collapseFreeBlock();
        _codeFrame = _cursor.insertFrame(_formats.codeFrame(_codeLanguage));
        _cursor.setBlockFormat(_formats.codeLine());
        _cursor.setBlockCharFormat(base);
    }
    _capture = Capture::StreamedCode;
}

void MarkdownBuilder::streamCode(const QString& text)
{
    if (text.isEmpty()) {
        return;
    }
    // The block's last line feed is not shown: one is held until more text follows it.
    QString piece = _codeFeedHeld ? QStringLiteral("\n") + text : text;
    _codeFeedHeld = piece.endsWith(QLatin1Char('\n'));
    if (_codeFeedHeld) {
        piece.chop(1);
    }
    const QTextCharFormat base = _formats.codeText();
    const int end = _codeOffset + int(piece.size());
    int at = _codeOffset;
    // The runs as insertCodeText takes them from the whole text: in order, each past the last.
    while (at < end) {
        // A run is passed only once its end is reached, so one that spans two pieces goes on in
        // the next call.
        while (_codeRun < _codeRuns.size() && _codeRuns[_codeRun].start + _codeRuns[_codeRun].length <= at) {
            ++_codeRun;
        }
        const CodeRun* run = _codeRun < _codeRuns.size() ? &_codeRuns[_codeRun] : nullptr;
        int to = end;
        QTextCharFormat format = base;
        if (run && run->start <= at) {
            to = std::min(end, run->start + run->length);
            format.merge(MarkdownFormats::codeRun(run->scope));
        } else if (run) {
            to = std::min(end, run->start);
        }
        // _codeOffset moves only after the loop, so at - _codeOffset is the place within this
        // piece.
        _continuedBlocks += insertMarkdownText(_cursor, QStringView(piece).sliced(at - _codeOffset, to - at), format);
        at = to;
    }
    _codeOffset = end;
}

void MarkdownBuilder::finishCodeStream()
{
    _capture = Capture::None;
    _codeRuns.clear();
    if (!_codeFrame) {
        // An empty code block keeps its line this way; the next block does not take it over.
        _reuseBlock = false;
        return;
    }
    leaveFrame(std::exchange(_codeFrame, nullptr));
}

// Inserts the formula as a picture if the typesetter has it cached; otherwise its source stands in
// until the worker answers. The typesetter gets the trimmed text, while the source kept with the
// formula has its blanks and dollars as written.
void MarkdownBuilder::finishMath(bool display)
{
    _capture = Capture::None;
    const QString tex = _captured.trimmed();
    const QString dollars = display ? QStringLiteral("$$") : QStringLiteral("$");
    const QString source = dollars + _captured + dollars;
    const QTextCharFormat base = _spans.last();
    // The text format may leave parts of the font unset; those come from the document's default
    // font, so the formula is measured against the font the text is shown in.
    const QFont font = base.font().resolve(_cursor.document()->defaultFont());
    const QFontMetrics metrics(font);
    const qreal pixels = markdownFontPixels(font);
    // With an x-height of 8 in a 16 pixel font, 8 / (0.442 * 16) is about 1.13, so the em becomes
    // about 18.1 pixels. An x-height of 7 would give 0.99 and is held at 1.0, so formulas are
    // never set smaller than the text.
    const qreal scale = std::clamp(metrics.xHeight() / (kMarkdownTexXHeight * pixels), 1.0, 1.3);
    // A format without a foreground has the brush style NoBrush, whose colour means nothing; the
    // style's text colour is used then.
    const MathRequest request { .tex = tex,
        .display = display,
        .em = pixels * scale,
        .xHeight = metrics.xHeight(),
        .color = base.foreground().style() == Qt::NoBrush ? _formats.style().textColor : base.foreground().color(),
        .devicePixelRatio = _formats.style().devicePixelRatio };

    if (display) {
        // A display formula stands in a centred block of its own within its paragraph.
        QTextBlockFormat format = _leafFormat;
        format.setAlignment(Qt::AlignHCenter);
        // Text before the formula, or another display formula, keeps its own block and alignment.
        // An empty block is simply centred.
        if (_cursor.block().length() > 1 || _afterDisplay) {
            _cursor.insertBlock(format, base);
        } else {
            _cursor.mergeBlockFormat(format);
        }
    } else if (_afterDisplay) {
        _cursor.insertBlock(_leafFormat, base);
        _afterDisplay = false;
    }

    MathTypesetter& typesetter = MathTypesetter::instance();
    const QString key = MathTypesetter::mathKey(request);
    // Tested first, so a formula over the limit reaches neither the cache nor the worker.
    if (tex.size() > kMarkdownMaxFormulaLength) {
        const MathPicture tooLong {
            .image = {}, .baseline = 0, .error = QString::fromUtf8(kMarkdownFormulaTooLong), .asSource = true
        };
        insertMathPicture(_cursor, tooLong, base, source, key);
    } else if (const auto picture = typesetter.cachedMath(request)) {
        insertMathPicture(_cursor, *picture, base, source, key);
    } else {
        // Until the worker answers, the formula shows as its source in the muted colour.
        QTextCharFormat placeholder = base;
        placeholder.merge(_formats.muted());
        // Equal formulas share a key, so each placeholder also carries a serial to tell it from
        // the others.
        const int serial = updates().nextSerial();
        placeholder.setProperty(kMarkdownMathKeyProperty, key);
        placeholder.setProperty(kMarkdownMathSerialProperty, serial);
        placeholder.setProperty(kMarkdownSourceProperty, source);
        // Noted before the insertion, while the cursor still stands where the placeholder will
        // begin.
        updates().expectMath(key, serial, _cursor.position(), int(source.size()));
        _cursor.insertText(source, placeholder);
        // Asked for last, when the placeholder is in the document and its place is noted, so that
        // an answer finds both.
        typesetter.requestMath(request, &updates());
    }
    _reuseBlock = false;
    // Makes the next text or inline formula leave the centred block.
    _afterDisplay = display;
}

void MarkdownBuilder::finishImage()
{
    _capture = Capture::None;
    const QString alt = _captured;
    // With no image callback the description stands in for the picture, as ordinary text.
    if (!_options.images) {
        insertText(alt);
        return;
    }
    const MarkdownImage image = _options.images({ .source = _imageSource, .title = _imageTitle, .alt = alt });
    const QTextCharFormat base = _spans.last();
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, MarkdownImage::Message>) {
                QTextCharFormat format = base;
                format.merge(_formats.muted());
                _cursor.insertText(value.text, format);
            } else if constexpr (std::is_same_v<T, MarkdownImage::Object>) {
                QTextCharFormat format = base;
                format.merge(value.format);
                // The description is kept as the object's source, unless the callback's format
                // already brings one.
                if (!format.hasProperty(kMarkdownSourceProperty)) {
                    format.setProperty(kMarkdownSourceProperty, alt);
                }
                _cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
            } else {
                QImage picture;
                QSizeF size = value.size;
                if constexpr (std::is_same_v<T, MarkdownImage::Bytes>) {
                    picture = decodeMarkdownImage(value.data);
                    // Data that cannot be decoded shows its failure text in the muted colour. The
                    // return leaves only the visitor, so _reuseBlock is still cleared below.
                    if (picture.isNull()) {
                        QTextCharFormat format = base;
                        format.merge(_formats.muted());
                        _cursor.insertText(value.failure, format);
                        return;
                    }
                } else {
                    picture = value.image;
                }
                // Without a given size the picture takes its own, divided by its device pixel
                // ratio: 400 pixels at a ratio of 2 are shown 200 wide.
                if (size.isEmpty()) {
                    size = picture.deviceIndependentSize();
                }
                // The document finds image resources by name, so each picture takes a new serial;
                // under a shared name a later one would replace the earlier.
                const QString name = QStringLiteral("kestrine-image:%1").arg(updates().nextSerial());
                _cursor.document()->addResource(QTextDocument::ImageResource, QUrl(name), picture);
                QTextImageFormat format;
                // The surrounding format goes in first, so an image inside a link keeps the link's
                // address.
                format.merge(base);
                format.setName(name);
                format.setWidth(size.width());
                format.setHeight(size.height());
                format.setProperty(kMarkdownSourceProperty, alt);
                _cursor.insertImage(format);
            }
        },
        image.value());
    _reuseBlock = false;
}

} // namespace kestrine
