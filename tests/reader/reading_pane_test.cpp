// The reading panes offscreen: blocks, seeking, the end of a block, the text column, offsets of
// "\r\n" and astral characters, and selections that leave the shown document alone.
#include "features/reader/presentation/reading_pane.h"
#include "features/reader/presentation/windowed_reading_pane.h"
#include "reader/reader_fixture.h"
#include "support/utf8.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

QString longText(qsizetype count)
{
    return readingText(count);
}

// Shows a pane alone in a window, without the application, the router or the database. The
// constructor returns after the first layout, so geometry and offsets can be read at once.
struct PaneWindow {
    QWidget window;
    // Owned by `window` as its child; it is never deleted here.
    WindowedReadingPane* pane;

    explicit PaneWindow(
        const QString& text, qint64 offset = 0, ReaderDecorations decorations = {}, QSize size = QSize(900, 700))
    {
        auto* column = new QVBoxLayout(&window);
        // Without margins the pane gets exactly the window's size, which the column widths
        // expected below rely on.
        column->setContentsMargins(0, 0, 0, 0);
        pane = new WindowedReadingPane(text, std::move(decorations), offset, &window);
        column->addWidget(pane);
        window.resize(size);
        // Widgets of a window that was never shown count as invisible, so the checks of
        // isVisible() need this even offscreen.
        window.show();
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            // processEvents() called outside an event loop leaves objects given to deleteLater()
            // alive, so those deletions are sent explicitly.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Asked for anew on each use, so a test that moves to another block does not work with an old
    // pointer.
    ReadingPane* inner() const { return pane->innerPane(); }
    QScrollBar* bar() const { return inner()->verticalScrollBar(); }
    // The block offset the top line of the view shows.
    qint64 topOffset() const
    {
        // FuzzyHit gives the nearest position even where no character lies under the point, so the
        // result is a usable offset. It counts from the start of the block, so callers subtract
        // the block's start before comparing.
        return inner()->document()->documentLayout()->hitTest(QPointF(0, bar()->value() + 32), Qt::FuzzyHit);
    }
};

TEST(WindowedReadingPane, BlocksOfTheSplitter)
{
    // Braces, because round brackets here would declare a function instead of a variable.
    PaneWindow empty { QString() };
    // An empty text still has one block, from 0 to 0, so the pane always has something to show.
    ASSERT_EQ(empty.pane->blocks().size(), 1u);
    EXPECT_EQ(empty.pane->blocks()[0].title, s("正文"));
    EXPECT_EQ(empty.pane->blocks()[0].end, 0);
    EXPECT_FALSE(empty.pane->navigationRow()->isVisible());

    // One unit below the limit of 8000 per block, so no split and no navigation row.
    PaneWindow one(longText(7999));
    EXPECT_EQ(one.pane->blocks().size(), 1u);
    EXPECT_FALSE(one.pane->navigationRow()->isVisible());

    // 20000 units do not fit into two blocks of at most 8000, so there are three.
    PaneWindow three(longText(20'000), 0);
    ASSERT_EQ(three.pane->blocks().size(), 3u);
    EXPECT_TRUE(three.pane->navigationRow()->isVisible());
    EXPECT_EQ(three.pane->blockLabel()->text(), s("阅读分段 1 / 3"));
    EXPECT_FALSE(three.pane->previousButton()->isEnabled());
    EXPECT_EQ(three.pane->previousButton()->toolTip(), s("上一段"));
    EXPECT_EQ(three.pane->nextButton()->toolTip(), s("下一段"));
    for (const ChapterDraft& block : three.pane->blocks()) {
        EXPECT_LE(block.end - block.start, 8000);
    }
}

TEST(WindowedReadingPane, SeeksAcrossBlocksAndTwiceToTheSameOffset)
{
    const QString text = longText(20'000);
    PaneWindow w(text, 100);
    // Created after the window has settled, so reports of the opening are not counted.
    QSignalSpy positions(w.pane, &WindowedReadingPane::positionChanged);
    const ChapterDraft second = w.pane->blocks()[1];
    const qint64 target = second.start + 3000;

    w.pane->seek(target);
    w.settle();
    EXPECT_EQ(w.pane->currentBlock(), 1);
    EXPECT_EQ(w.inner()->text(), text.mid(second.start, second.end - second.start));
    ASSERT_FALSE(positions.isEmpty());
    // Only the last report matters; changing the block may send others before it.
    EXPECT_EQ(positions.last().at(0).toLongLong(), target);
    EXPECT_EQ(w.pane->blockLabel()->text(), s("阅读分段 2 / 3"));
    // The line of the target is at the top of the view.
    const qint64 top = w.topOffset();
    EXPECT_LE(top, target - second.start);
    // The top line begins at or before the target and less than 120 units ahead of it, since the
    // target usually falls inside a line.
    EXPECT_GT(top, target - second.start - 120);

    // Away and back to the same offset: it moves again.
    w.bar()->setValue(0);
    const int moved = int(positions.size());
    // Asking for the offset that was sought before must still scroll. A pane that compared only
    // the requested offsets would stay at the top.
    w.pane->seek(target);
    w.settle();
    EXPECT_EQ(w.topOffset(), top);
    EXPECT_GT(positions.size(), moved);

    // Clamped into the text.
    w.pane->seek(-5);
    w.settle();
    EXPECT_EQ(w.pane->currentBlock(), 0);
    EXPECT_EQ(positions.last().at(0).toLongLong(), 0);
    // The end of the text belongs to the last block although no character follows it: 20100
    // becomes 20000.
    w.pane->seek(text.size() + 100);
    w.settle();
    EXPECT_EQ(w.pane->currentBlock(), 2);
    EXPECT_EQ(positions.last().at(0).toLongLong(), text.size());
}

TEST(WindowedReadingPane, TurningReportsTheBlockStartAndClearsTheSelection)
{
    PaneWindow w(longText(20'000));
    QSignalSpy positions(w.pane, &WindowedReadingPane::positionChanged);
    QSignalSpy selections(w.pane, &WindowedReadingPane::selectionReported);
    w.pane->nextButton()->click();
    w.settle();
    EXPECT_EQ(w.pane->currentBlock(), 1);
    ASSERT_FALSE(selections.isEmpty());
    // The empty selection is reported because offsets selected in the old block mean nothing in
    // the new one.
    EXPECT_EQ(selections.first().at(0).value<ReaderSelection>(), ReaderSelection::none());
    EXPECT_EQ(positions.first().at(0).toLongLong(), w.pane->blocks()[1].start);
    // Outside the three blocks, so the call is ignored and not clamped to the last block.
    w.pane->turn(7);
    EXPECT_EQ(w.pane->currentBlock(), 1);
}

// The top line of the view can never reach the end of a block, as a screenful of text lies below
// it. So the bottom counts as the end, with one pixel of tolerance.
TEST(WindowedReadingPane, TheBottomWithinAPixelIsTheBlockEnd)
{
    const QString text = longText(20'000);
    PaneWindow w(text);
    w.pane->seek(w.pane->blocks()[1].start);
    w.settle();
    QSignalSpy positions(w.pane, &WindowedReadingPane::positionChanged);
    const ChapterDraft block = w.pane->blocks()[1];
    // Two pixels short of the bottom is still an ordinary position. The report comes directly from
    // the scroll bar's change, without settling.
    w.bar()->setValue(w.bar()->maximum() - 2);
    ASSERT_FALSE(positions.isEmpty());
    EXPECT_LT(positions.last().at(0).toLongLong(), block.end);
    w.bar()->setValue(w.bar()->maximum() - 1);
    EXPECT_EQ(positions.last().at(0).toLongLong(), block.end);
    // The inner pane counts from the start of its block, the signal from the start of the
    // document.
    EXPECT_EQ(w.inner()->position(), block.end - block.start);
}

TEST(WindowedReadingPane, SelectionsReachTheOwnerInDocumentOffsets)
{
    const QString text = longText(20'000);
    PaneWindow w(text);
    w.pane->turn(1);
    w.settle();
    QSignalSpy selections(w.pane, &WindowedReadingPane::selectionReported);
    QTextCursor cursor = w.inner()->textCursor();
    cursor.setPosition(40);
    // Anchor at 40 and cursor at 12: a selection dragged backwards. The block's start has to be
    // added to both ends, or a mark made in the second block would land in the first.
    cursor.setPosition(12, QTextCursor::KeepAnchor);
    w.inner()->setTextCursor(cursor);
    ASSERT_FALSE(selections.isEmpty());
    const qint64 start = w.pane->blocks()[1].start;
    EXPECT_EQ(selections.last().at(0).value<ReaderSelection>(), ReaderSelection::of(start + 40, start + 12));
}

TEST(WindowedReadingPane, AnnotationsAreClippedToBlocksAndDroppedWhenTheirPassageChanged)
{
    const QString text = s("abcdefghij");
    const ChapterDraft first { s("1"), 0, 5 };
    const ChapterDraft second { s("2"), 5, 10 };
    // Covers "defg", 3 to 7, across the border at 5. The first block gets 3 to 5 with "de"; the
    // second gets 5 to 7, counted from its own start as 0 to 2, with "fg".
    LearningAnnotation across;
    across.id = s("across");
    across.startOffset = 3;
    across.endOffset = 7;
    across.selectedText = s("defg");
    LearningAnnotation changed = across;
    changed.id = s("changed");
    // Differs from the text in case only, which is enough to count as changed, so it appears in
    // neither block.
    changed.selectedText = s("DEFG");
    LearningAnnotation outside = across;
    outside.id = s("outside");
    outside.startOffset = 8;
    // One past the end of the ten characters. The annotation is dropped whole and not shortened to
    // 10, although "ij" does stand at 8.
    outside.endOffset = 11;
    outside.selectedText = s("ij");
    const auto inFirst = WindowedReadingPane::blockAnnotations(text, { across, changed, outside }, first);
    ASSERT_EQ(inFirst.size(), 1u);
    EXPECT_EQ(inFirst[0].id, s("across"));
    EXPECT_EQ(inFirst[0].startOffset, 3);
    EXPECT_EQ(inFirst[0].endOffset, 5);
    EXPECT_EQ(inFirst[0].selectedText, s("de"));
    const auto inSecond = WindowedReadingPane::blockAnnotations(text, { across, changed, outside }, second);
    ASSERT_EQ(inSecond.size(), 1u);
    EXPECT_EQ(inSecond[0].startOffset, 0);
    EXPECT_EQ(inSecond[0].endOffset, 2);
    EXPECT_EQ(inSecond[0].selectedText, s("fg"));
}

// The column is the available width less 48, kept between 1 and 760: 500 gives 452, 808 gives
// exactly 760, and 49 and less give 1.
TEST(ReadingPane, TheTextColumnIsClampedAndCentred)
{
    const struct {
        int available;
        int column;
    } cases[] { { 0, 1 }, { 30, 1 }, { 48, 1 }, { 49, 1 }, { 50, 2 }, { 500, 452 }, { 808, 760 }, { 2000, 760 } };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadingPane::columnWidthFor(c.available), c.column) << c.available;
    }
    PaneWindow wide(longText(3000), 0, {}, QSize(1400, 700));
    EXPECT_EQ(wide.inner()->columnWidth(), 760);
    EXPECT_DOUBLE_EQ(wide.inner()->document()->textWidth(), 760);
    // The rest of the width is shared equally: (1400 - 760) / 2 = 320 on the left.
    EXPECT_EQ(wide.inner()->viewport()->x(), (1400 - 760) / 2);
    ReadingPane narrow(longText(3000), {}, 0);
    // 40 - 48 is negative. The lower limit matters because QTextDocument takes a text width of -1
    // as no limit and would stop wrapping.
    narrow.resize(40, 300);
    narrow.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(narrow.columnWidth(), 1);
    EXPECT_DOUBLE_EQ(narrow.document()->textWidth(), 1);
}

TEST(ReadingPane, EveryCodeUnitIsOnePositionOfTheShownText)
{
    // "\r\n" is one paragraph break for Qt, and astral characters take two units.
    const QString text = s("line one\r\nline 😀 two\rthree\n\u2028four \U0001D11E end\n") + longText(3000);
    PaneWindow w(text);
    QTextDocument* document = w.inner()->document();
    // Qt counts one more character for the end of the last paragraph. Any line ending merged into
    // one position would make the count smaller and shift every offset after it.
    EXPECT_EQ(document->characterCount(), text.size() + 1);
    const qint64 four = text.indexOf(s("four"));
    QTextCursor cursor = w.inner()->textCursor();
    cursor.setPosition(int(four));
    cursor.setPosition(int(text.size()), QTextCursor::KeepAnchor);
    w.inner()->setTextCursor(cursor);
    QSignalSpy selections(w.pane, &WindowedReadingPane::selectionReported);
    // One unit earlier than the selection set before, so that the selection really changes and is
    // reported. The extra unit is the line separator in front of "four".
    cursor.setPosition(int(four) - 1);
    cursor.setPosition(int(text.size()), QTextCursor::KeepAnchor);
    w.inner()->setTextCursor(cursor);
    ASSERT_FALSE(selections.isEmpty());
    const ReaderSelection selection = selections.last().at(0).value<ReaderSelection>();
    EXPECT_EQ(text.mid(selection.start, selection.end - selection.start), text.mid(four - 1));
    // Jumping to a line puts that line at the top, read back at the same place.
    const qint64 three = text.indexOf(s("three"));
    w.pane->seek(three);
    w.settle();
    // "three" begins a line, so the top offset is exact here, unlike a target inside a line. The
    // text is a single block, so no start has to be subtracted.
    EXPECT_EQ(w.topOffset(), three);
    // The single "\r" before it has to begin a new paragraph as well.
    EXPECT_EQ(document->findBlock(int(three)).position(), three);
}

TEST(ReadingPane, NewDecorationsRestyleTheSameDocumentAndKeepTheSelection)
{
    const QString text = longText(3000);
    PaneWindow w(text);
    QTextDocument* document = w.inner()->document();
    QTextCursor cursor = w.inner()->textCursor();
    cursor.setPosition(10);
    cursor.setPosition(30, QTextCursor::KeepAnchor);
    w.inner()->setTextCursor(cursor);
    // Taken after the first styling, so the checks below count only what setDecorations() adds.
    const int styled = w.inner()->styleCount();

    w.pane->setDecorations({});
    EXPECT_EQ(w.inner()->styleCount(), styled) << "unchanged decorations leave the text alone";

    LearningAnnotation note;
    note.startOffset = 0;
    note.endOffset = 8;
    // Has to match the text, as an annotation whose passage differs is dropped before styling.
    note.selectedText = text.left(8);
    note.colorValue = 0xFFCFE3D5;
    w.pane->setDecorations({ { note }, {}, 3 });
    EXPECT_EQ(w.inner()->styleCount(), styled + 1);
    // Replacing the document would lose the selection and the scroll position, so only its formats
    // may change.
    EXPECT_EQ(w.inner()->document(), document);
    EXPECT_EQ(w.inner()->textCursor().selectionStart(), 10);
    EXPECT_EQ(w.inner()->textCursor().selectionEnd(), 30);
    QTextCursor probe(document);
    // charFormat() describes the character before the cursor, so this reads the one at 2, inside
    // the marked 0 to 8.
    probe.setPosition(3);
    // The stored colour lies behind the passage; the text keeps the base colour, so a marked
    // passage stays as readable as the rest.
    EXPECT_EQ(probe.charFormat().background().color(), QColor::fromRgba(0xFFCFE3D5));
    EXPECT_EQ(probe.charFormat().foreground().color(), QColor::fromRgba(0xFF282621));
}

TEST(ReadingPane, GradedWordsAreDrawnSemiBoldAndUnderlinedOnTheBaseStyle)
{
    const QString text = s("A quiet place to read, a quiet place.");
    // The tokens graded 5 are drawn and the one graded 3 stays plain, with 3 given as the
    // decorations' last value. Of "place to" only the first word is coloured, and the second
    // "quiet" in the text stays plain.
    const std::vector<GradedToken> tokens { { s("quiet"), 5, GradedCategory::word },
        { s("place to"), 5, GradedCategory::phrase }, { s("read"), 3, GradedCategory::word } };
    PaneWindow w(text, 0, { {}, tokens, 3 });
    QTextDocument* document = w.inner()->document();
    const auto formatAt = [&](qint64 offset) {
        QTextCursor probe(document);
        // One further than the offset, because charFormat() looks at the character before the
        // cursor.
        probe.setPosition(int(offset) + 1);
        return probe.charFormat();
    };
    const QTextCharFormat word = formatAt(text.indexOf(s("quiet")));
    EXPECT_EQ(word.fontWeight(), 600);
    EXPECT_TRUE(word.fontUnderline());
    EXPECT_EQ(word.foreground().color(), QColor::fromRgba(0xFFD9534F));
    const QTextCharFormat phrase = formatAt(text.indexOf(s("place")));
    EXPECT_EQ(phrase.foreground().color(), QColor::fromRgba(0xFFB8860B));
    EXPECT_FALSE(phrase.fontUnderline());
    EXPECT_NE(phrase.fontWeight(), 600);
    for (const qint64 plain : { text.indexOf(s("to")), text.indexOf(s("read")), text.lastIndexOf(s("quiet")) }) {
        const QTextCharFormat format = formatAt(plain);
        EXPECT_EQ(format.foreground().color(), QColor::fromRgba(0xFF282621)) << plain;
        EXPECT_FALSE(format.fontUnderline()) << plain;
    }
    EXPECT_EQ(document->defaultFont().pixelSize(), 20);
    EXPECT_EQ(document->begin().blockFormat().lineHeight(), 37);
    // The type makes 37 a height in pixels; as a proportional height it would be a percentage.
    EXPECT_EQ(document->begin().blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
}

TEST(ReadingPane, AWidthChangeGoesBackToTheReadingPosition)
{
    const QString text = longText(7000);
    PaneWindow w(text, 0, {}, QSize(1200, 700));
    w.pane->seek(4000);
    w.settle();
    const qint64 before = w.topOffset();
    EXPECT_LE(before, 4000);
    // The column shrinks from 760 to 452 and the text wraps into more lines, so the old scroll
    // value would show an earlier passage.
    w.window.resize(500, 700);
    w.settle();
    EXPECT_EQ(w.inner()->columnWidth(), 452);
    EXPECT_EQ(w.inner()->position(), 4000);
    const qint64 after = w.topOffset();
    EXPECT_LE(after, 4000);
    // The lines are shorter now, so the top line must begin less than 80 units before the
    // position.
    EXPECT_GT(after, 4000 - 80);
}

} // namespace
} // namespace kestrine::test
