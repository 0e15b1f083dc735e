/*
 * Shows one text in a centred column and translates between scroll position and text offset.
 * build() fills the document once, setDecorations() restyles it in place, and a new column width
 * makes the lines flow anew. After such a reflow a queued jump() returns to _position, while
 * scrolling by the user goes through moved(), which updates _position. _jumping separates the two,
 * so that scroll changes caused by layout are not taken for reading. Document positions equal
 * offsets in _text, and styling, copying and seeking rely on that.
 */
#include "features/reader/presentation/reading_pane.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/reader/presentation/reader_style.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>

namespace kestrine {

namespace {

const QString kInkAction = QStringLiteral("手写批注");
const QString kCollectAction = QStringLiteral("收藏词句");
const QString kAddNoteAction = QStringLiteral("写批注");
const QString kHighlightAction = QStringLiteral("高亮");

// The text as the document shows it, one document position per code unit of the source: the
// document turns "\r\n" into one paragraph break, so the "\r" of such a pair becomes a zero-width
// space (a lone "\r" is a break of its own already).
QString readingDisplayText(const QString& text)
{
    QString shown = text;
    for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
        if (shown[i] == QLatin1Char('\r') && shown[i + 1] == QLatin1Char('\n')) {
            // Replacing instead of removing keeps later offsets unchanged: in "a\r\nb" the "b" is
            // at 3 both in the source and in the document.
            shown[i] = QChar(0x200B);
        }
    }
    return shown;
}

QFont readingFont()
{
    QFont font = AppTypography::font(AppTypography::Role::BodyLarge);
    font.setPixelSize(ReaderStyle::kTextPixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

QTextCharFormat readingBaseFormat()
{
    QTextCharFormat format;
    format.setForeground(AppColors::color(ReaderStyle::kText));
    return format;
}

// Adjacent runs of the same look as one, so the document holds few fragments.
std::vector<ReaderSpan> readingMergedSpans(const std::vector<ReaderSpan>& spans)
{
    std::vector<ReaderSpan> merged;
    merged.reserve(spans.size());
    for (const ReaderSpan& span : spans) {
        if (!merged.empty() && merged.back().color == span.color && merged.back().highlight == span.highlight
            && merged.back().emphasised == span.emphasised) {
            // Only the length grows and start is not compared, so the spans must be in text order
            // and without gaps. Runs 0 to 5 and 5 to 9 of one look become a single run from 0 with
            // length 9.
            merged.back().length += span.length;
        } else {
            merged.push_back(span);
        }
    }
    return merged;
}

} // namespace

ReadingPane::ReadingPane(QString text, ReaderDecorations decorations, qint64 initialOffset, QWidget* parent)
    : QTextBrowser(parent)
    , _text(std::move(text))
    , _decorations(std::move(decorations))
    , _position(initialOffset)
{
    setObjectName(QStringLiteral("readingPane"));
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setFont(readingFont());
    // A page of its own: no field padding, frame or rounding of the text inputs' style.
    setStyleSheet(QStringLiteral("QTextBrowser { padding: 0px; border: none; border-radius: 0px; background: %1; }")
                      .arg(AppColors::color(ColorScheme::light().surface).name()));
    setAutoFillBackground(true);
    // Nothing is read back until the first layout has placed the text.
    _jumping = true;
    build();
    // Read-only text shows no caret (the width lives on the document's layout).
    setCursorWidth(0);
    // Connected after build(), so that filling the document reports neither a position nor a
    // selection.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ReadingPane::moved);
    connect(this, &QTextEdit::selectionChanged, this, &ReadingPane::reportSelection);
    connect(this, &QTextEdit::cursorPositionChanged, this, &ReadingPane::reportSelection);
}

ReadingPane::~ReadingPane() = default;

int ReadingPane::columnWidthFor(int availableWidth)
{
    // A pane of 1000 pixels gives 952 and is capped at 760, one of 500 gives 452, and one of 40
    // gives -8 and is raised to 1. The lower bound also keeps isLaidOut() true after the first
    // layout, since that tests for a width above 0.
    return std::clamp(availableWidth - 2 * ReaderStyle::kSidePadding, 1, ReaderStyle::kMaxColumnWidth);
}

void ReadingPane::build()
{
    auto* document = new QTextDocument(this);
    document->setUndoRedoEnabled(false);
    // This must come before the frame format is read, because setting the document margin
    // overwrites the root frame's margins. The vertical padding set below is part of the
    // document's height, and offsetAt() and scrollValueOf() account for it.
    document->setDocumentMargin(0);
    document->setDefaultFont(font());
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setTopMargin(ReaderStyle::kVerticalPadding);
    frame.setBottomMargin(ReaderStyle::kVerticalPadding);
    document->rootFrame()->setFrameFormat(frame);

    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.insertText(readingDisplayText(_text), readingBaseFormat());
    QTextBlockFormat lines;
    lines.setLineHeight(ReaderStyle::kLinePixelHeight, QTextBlockFormat::FixedHeight);
    // The whole document is selected so that the fixed line height reaches each paragraph, not
    // just the one where the insertion ended.
    cursor.select(QTextCursor::Document);
    cursor.setBlockFormat(lines);
    style(cursor);
    cursor.endEditBlock();
    // The document is handed to the view after it has been filled and styled, so the view does not
    // follow the single steps.
    setDocument(document);
}

void ReadingPane::setDecorations(ReaderDecorations decorations)
{
    if (decorations == _decorations) {
        return;
    }
    _decorations = std::move(decorations);
    // A cursor of its own leaves the view's cursor, and with it the reader's selection, untouched.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    // style() only adds to the formats it finds, so colours and highlights of the old decorations
    // would remain without this reset.
    cursor.setCharFormat(readingBaseFormat());
    style(cursor);
    cursor.endEditBlock();
}

// Expects the text to carry the base format already: plain runs are skipped, and merging lets a
// run that is only highlighted keep the base text colour. The cursor's own selection is lost.
void ReadingPane::style(QTextCursor& cursor)
{
    ++_styleCount;
    const std::vector<ReaderSpan> spans = readingMergedSpans(
        buildReaderSpans(_text, _decorations.tokens, _decorations.annotations, _decorations.userLevel));
    for (const ReaderSpan& span : spans) {
        if (!span.color && !span.highlight && !span.emphasised) {
            continue;
        }
        QTextCharFormat format;
        if (span.color) {
            format.setForeground(AppColors::color(*span.color));
        }
        if (span.highlight) {
            format.setBackground(AppColors::color(*span.highlight));
        }
        if (span.emphasised) {
            format.setFontWeight(ReaderStyle::kEmphasisWeight);
            format.setFontUnderline(true);
        }
        // The first call drops the old selection and sets the anchor, and the second extends from
        // it: start 10 and length 5 select positions 10 to 15.
        cursor.setPosition(int(span.start));
        cursor.setPosition(int(span.start + span.length), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
}

void ReadingPane::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    layoutForWidth();
}

void ReadingPane::layoutForWidth()
{
    const int column = columnWidthFor(width());
    // Half of the space left over goes to the left: a pane of 1000 pixels with a column of 760
    // gets a margin of 120. The pane's own width is used because the margin itself narrows the
    // viewport.
    setViewportMargins(std::max(0, (width() - column) / 2), 0, 0, 0);
    // Between two wide sizes, such as 1000 and 1200 pixels, the column stays at 760. Only the
    // margin moves then, and no reflow or jump is needed.
    if (column == _columnWidth) {
        return;
    }
    // The text flows anew: hold the reading position until the new layout is shown, then go back
    // to it.
    _jumping = true;
    // Stored before the wrap width is set, so that a resize event raised by the reflow finds the
    // same column and returns early.
    _columnWidth = column;
    setLineWrapColumnOrWidth(column);
    jumpAfterLayout();
}

// Several width changes before the event loop runs share one jump. It reads _position when it
// runs, so a seek() made in the meantime decides the target. With this pane as its context, the
// call is dropped if the pane is destroyed first.
void ReadingPane::jumpAfterLayout()
{
    if (_jumpQueued) {
        return;
    }
    _jumpQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            _jumpQueued = false;
            jump(_position);
        },
        Qt::QueuedConnection);
}

void ReadingPane::seek(qint64 offset)
{
    jump(offset);
}

void ReadingPane::jump(qint64 offset)
{
    // Stored even before the first layout, when nothing can scroll yet: the jump queued by that
    // layout then goes to this offset and reports it.
    _position = std::clamp<qint64>(offset, 0, _text.size());
    if (!isLaidOut()) {
        return;
    }
    _jumping = true;
    QScrollBar* bar = verticalScrollBar();
    // Computed before the scroll bar's maximum is read, because scrollValueOf() completes the
    // layout that the maximum depends on.
    const int target = scrollValueOf(_position);
    bar->setValue(std::clamp(target, 0, bar->maximum()));
    // With another jump still queued a reflow is pending, so scroll changes stay ignored until
    // that jump has run.
    _jumping = _jumpQueued;
    Q_EMIT positionChanged(_position);
}

void ReadingPane::moved(int value)
{
    if (_jumping || !isLaidOut()) {
        return;
    }
    const QScrollBar* bar = verticalScrollBar();
    // At the bottom the top line would never reach the end of the text, so the last two scroll
    // values count as the end: with a maximum of 2000, both 1999 and 2000 do. A text that fits the
    // view has a maximum of 0 and reports its top line.
    const qint64 position = bar->maximum() > 0 && value >= bar->maximum() - 1 ? qint64(_text.size()) : offsetAt(value);
    _position = position;
    Q_EMIT positionChanged(position);
}

qint64 ReadingPane::offsetAt(int scrollValue) const
{
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    // Scroll value 0 has the top padding in view, so the padding is added to reach the first line.
    // FuzzyHit gives the nearest position where an exact hit would find no text.
    const int hit = layout->hitTest(QPointF(0, scrollValue + ReaderStyle::kVerticalPadding), Qt::FuzzyHit);
    return std::clamp<qint64>(hit, 0, _text.size());
}

int ReadingPane::scrollValueOf(qint64 offset) const
{
    QTextDocument* document = this->document();
    // Lays the whole text out, so the scroll range is final.
    document->documentLayout()->documentSize();
    // An offset that belongs to no block falls back to the last block, and one without a line
    // falls back to the block's last line. Line positions are relative to their block, hence the
    // subtraction and the later addition of line.y().
    QTextBlock block = document->findBlock(int(offset));
    if (!block.isValid()) {
        block = document->lastBlock();
    }
    const QTextLayout* layout = block.layout();
    qreal top = layout->position().y();
    QTextLine line = layout->lineForTextPosition(int(offset - block.position()));
    if (!line.isValid() && layout->lineCount() > 0) {
        line = layout->lineAt(layout->lineCount() - 1);
    }
    if (line.isValid()) {
        top += line.y();
    }
    // The counterpart of offsetAt(): a line whose top lies exactly at the padding gives scroll
    // value 0.
    return qRound(top) - ReaderStyle::kVerticalPadding;
}

void ReadingPane::reportSelection()
{
    // Connected to two signals that can both fire for one change, so a selection equal to the last
    // reported one is dropped.
    const QTextCursor cursor = textCursor();
    const ReaderSelection selection = ReaderSelection::of(cursor.anchor(), cursor.position());
    if (selection == _reported) {
        return;
    }
    _reported = selection;
    Q_EMIT selectionReported(selection);
}

QMenu* ReadingPane::createSelectionMenu(const QPoint& position)
{
    QMenu* menu = createStandardContextMenu(position);
    menu->addSeparator();
    const auto add = [this, menu](const QString& label, void (ReadingPane::*action)()) {
        QAction* entry = menu->addAction(label);
        connect(entry, &QAction::triggered, this, [this, action]() {
            // Forgetting the last report makes reportSelection() send a current selection again,
            // so listeners have it before the action's signal arrives.
            _reported = ReaderSelection::none();
            reportSelection();
            Q_EMIT(this->*action)();
        });
    };
    add(kInkAction, &ReadingPane::inkRequested);
    add(kCollectAction, &ReadingPane::collectRequested);
    add(kAddNoteAction, &ReadingPane::addNoteRequested);
    add(kHighlightAction, &ReadingPane::highlightRequested);
    return menu;
}

// Cut from _text, so copied text has its "\r\n" back and no zero-width spaces. The end is clamped
// to at least the start, which keeps the length from becoming negative.
QMimeData* ReadingPane::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    const qint64 start = std::clamp<qint64>(cursor.selectionStart(), 0, _text.size());
    const qint64 end = std::clamp<qint64>(cursor.selectionEnd(), start, _text.size());
    auto* data = new QMimeData();
    data->setText(_text.mid(start, end - start));
    return data;
}

void ReadingPane::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createSelectionMenu(event->pos());
    // popup() returns while the menu is still open, so the menu has to delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace kestrine
