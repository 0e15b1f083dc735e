// The ruled edit field over the note text: keys, paste, copy, undo and the card's close control act
// on the note text through the position map, and the document rebuilt in part after each edit is
// the document a fresh build gives.
#include "core/text/shown_breaks.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/editor/note_marker_card_object.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "support/thread_time.h"

#include <functional>
#include <memory>

using namespace kestrine;
using namespace kestrine::test;

namespace {

const QString kFieldSpan = QStringLiteral("[lab](#vx-learning-main)");
const QString kFieldMarker = QStringLiteral("[Mark](#vx-learning-marker-5)");

std::unique_ptr<NoteEditField> fieldWith(const QString& text)
{
    auto field = std::make_unique<NoteEditField>();
    field->resize(600, 400);
    field->show();
    field->setNoteText(text);
    return field;
}

void placeCursor(NoteEditField& field, int displayed)
{
    QTextCursor cursor = field.textCursor();
    cursor.setPosition(displayed);
    field.setTextCursor(cursor);
}

// Whether the field's document shows exactly what a fresh build of its text shows, but for where
// its shown breaks stand: each displayed character with its look, and a zero-width space or a
// paragraph separator wherever the field's breaks say, nothing else.
void expectSameAsFreshBuild(NoteEditField& field)
{
    ASSERT_TRUE(field.displayMap() == NoteDisplayMap::build(field.noteText())) << field.noteText().toStdString();
    NoteEditField fresh;
    fresh.setNoteText(field.noteText());
    QTextDocument* a = field.document();
    QTextDocument* b = fresh.document();
    const int shown = int(field.displayMap().displayText().size());
    const NoteShownBreaks& breaks = field.shownBreaks();
    ASSERT_EQ(a->characterCount(), shown + int(breaks.breaks().size()) + 1) << field.noteText().toStdString();
    for (const int at : breaks.breaks()) {
        const bool cut = std::binary_search(breaks.cuts().cbegin(), breaks.cuts().cend(), at);
        ASSERT_EQ(a->characterAt(breaks.character(at)), cut ? QChar::ParagraphSeparator : QChar(kShownBreak)) << at;
    }
    // A displayed character stands right after the breaks that belong to it.
    for (int i = 0; i < shown; ++i) {
        const int inA = breaks.caret(i);
        const int inB = fresh.shownBreaks().caret(i);
        ASSERT_EQ(a->characterAt(inA), b->characterAt(inB)) << i;
        QTextCursor ca(a);
        ca.setPosition(inA + 1);
        QTextCursor cb(b);
        cb.setPosition(inB + 1);
        const QTextCharFormat fa = ca.charFormat();
        const QTextCharFormat fb = cb.charFormat();
        ASSERT_EQ(fa.objectType(), fb.objectType()) << i;
        ASSERT_EQ(fa.foreground(), fb.foreground()) << i;
        ASSERT_EQ(fa.background(), fb.background()) << i;
        ASSERT_EQ(fa.stringProperty(NoteMarkerCardObject::kBodyProperty),
            fb.stringProperty(NoteMarkerCardObject::kBodyProperty))
            << i;
    }
}

TEST(NoteEditFieldTest, PartialRestyleMatchesAFreshBuildThroughASeriesOfEdits)
{
    auto field = fieldWith(QStringLiteral("a 😀 ") + kFieldSpan + QStringLiteral(" [n](#vx-annotation-1)\r\nz"));
    struct Step {
        int start;
        int end;
        QString insertion;
    };
    const Step steps[] = {
        { 0, 0, QStringLiteral("[") },
        { 1, 1, QStringLiteral("q](#vx-learning-clause)") },
        { 4, 6, QString() },
        { 2, 2, QStringLiteral("\n") },
        { 5, 9, QStringLiteral("[m](#vx-learning-marker-1) card\n\n") },
        { 0, 3, QString() },
    };
    for (const Step& step : steps) {
        const int size = int(field->displayMap().displayText().size());
        field->replaceDisplayed(std::min(step.start, size), std::min(step.end, size), step.insertion);
        expectSameAsFreshBuild(*field);
    }
}

TEST(NoteEditFieldTest, EditsAnywhereLeaveTheDocumentAFreshBuildWouldShow)
{
    const QString text = QStringLiteral("# T\r\n\nplain [a](#vx-learning-main) and [n](#vx-annotation-1) x\n\n")
        + kFieldMarker + QStringLiteral(" body\n- point\n\n![图片](/p.png)\n\n:::card translation\n\nhi\n:::\n\nend ")
        + QStringLiteral("[z](#vx-learning-clause)");
    auto field = fieldWith(text);
    const auto shown = [&field] { return field->displayMap().displayText(); };
    const auto size = [&shown] { return int(shown().size()); };
    const auto at = [&shown](const QString& piece) { return int(shown().indexOf(piece)); };
    const auto card = [&shown] { return int(shown().indexOf(QChar(NoteDisplayMap::kCardCharacter))); };
    const auto key = [&field](int position, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        placeCursor(*field, position);
        QTest::keyClick(field.get(), key, modifiers);
    };
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        { "insert at the start", [&] { field->replaceDisplayed(0, 0, QStringLiteral("x")); } },
        { "delete at the start", [&] { key(0, Qt::Key_Delete); } },
        { "insert in the middle", [&] { field->replaceDisplayed(size() / 2, size() / 2, QStringLiteral("mid")); } },
        { "delete in the middle", [&] { field->replaceDisplayed(size() / 2, size() / 2 + 3, QString()); } },
        { "insert at the end", [&] { field->replaceDisplayed(size(), size(), QStringLiteral("!")); } },
        { "delete at the end", [&] { key(size(), Qt::Key_Backspace); } },
        { "delete the last label's end", [&] { key(size(), Qt::Key_Backspace); } },
        { "type a bracket that swallows a link",
            [&] {
                field->replaceDisplayed(at(QStringLiteral("plain")), at(QStringLiteral("plain")), QStringLiteral("["));
            } },
        { "undo the bracket", [&] { QTest::keyClick(field.get(), Qt::Key_Z, Qt::ControlModifier); } },
        { "type right after a card", [&] { field->replaceDisplayed(card() + 1, card() + 1, QStringLiteral("q")); } },
        { "split the blank line after a block",
            [&] {
                field->replaceDisplayed(
                    at(QStringLiteral("\n\n![")) + 1, at(QStringLiteral("\n\n![")) + 1, QStringLiteral("z"));
            } },
        { "delete across a card and an image line",
            [&] { field->replaceDisplayed(card() - 2, at(QStringLiteral("![")) + 4, QString()); } },
        { "multi-line paste",
            [&] {
                QGuiApplication::clipboard()->setText(QStringLiteral(
                    "one [p](#vx-learning-vocabulary)\r\ntwo\n\n[Q](#vx-learning-marker-9) qb\n\nthree "));
                key(at(QStringLiteral("end")), Qt::Key_V, Qt::ControlModifier);
            } },
        { "undo the paste", [&] { QTest::keyClick(field.get(), Qt::Key_Z, Qt::ControlModifier); } },
        { "redo the paste", [&] { QTest::keyClick(field.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); } },
        { "delete the pasted card", [&] { key(card() + 1, Qt::Key_Backspace); } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        expectSameAsFreshBuild(*field);
    }
    while (field->canUndo()) {
        field->undoEdit();
        expectSameAsFreshBuild(*field);
    }
    EXPECT_EQ(field->noteText(), text);
}

TEST(NoteEditFieldTest, CloseControlOfACardAsksToDeleteItsBlock)
{
    const QString text = QStringLiteral("intro\n\n") + kFieldMarker + QStringLiteral(" body");
    auto field = fieldWith(text);
    const int card = int(field->displayMap().displayText().indexOf(QChar(NoteDisplayMap::kCardCharacter)));
    field->grab();
    const QRectF close = field->cardCloseRect(card);
    ASSERT_FALSE(close.isEmpty());
    QSignalSpy asked(field.get(), &NoteEditField::markerDeleteRequested);
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, close.center().toPoint());
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toInt(), text.indexOf(kFieldMarker));
    EXPECT_EQ(asked.at(0).at(1).toInt(), text.size());
    EXPECT_EQ(asked.at(0).at(2).toLongLong(), 5);
    EXPECT_EQ(field->noteText(), text) << "the field itself changes nothing";
}

// Whether the field's document lays out every line in time linear in it: no block of it holds a
// run without a break opportunity that Qt would break from each of its lines again, or is so long
// that Qt's layout of it grows faster than its length.
bool laidOutLinearly(NoteEditField& field)
{
    for (QTextBlock block = field.document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (!shownBreakRuns(text).empty()
            || text.size() - text.count(QChar(kShownBreak)) > kLongestShownBlock + 2 * kLongestUnbrokenRun) {
            return false;
        }
    }
    return true;
}

TEST(NoteEditFieldTest, ALongRunOrParagraphIsShownWithBreaksAndEditedAsTheNoteText)
{
    struct LongCase {
        const char* name;
        QString text;
        // Where the caret steps and a key types: beside a shown break, or right after the place a
        // long paragraph goes on in a block of its own.
        int at;
        // Where a space goes, and a stretch that is cut out.
        int space;
        int cutFrom;
        int cutTo;
    };
    const LongCase cases[] = {
        { "a long run",
            QStringLiteral("x ") + QString(3000, QLatin1Char('&')) + QStringLiteral(" ") + kFieldSpan
                + QStringLiteral(" y"),
            1000, 200, 400, 2900 },
        // Words of eight characters: the paragraph goes on in a new block after the space that ends
        // the shown block's length.
        { "a long paragraph", QStringLiteral("abcdefg ").repeated(3000) + kFieldSpan + QStringLiteral(" y"),
            int(kLongestShownBlock), 200, int(kLongestShownBlock) - 300, int(kLongestShownBlock) + 2000 },
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString& text = c.text;
        auto field = fieldWith(text);
        EXPECT_TRUE(laidOutLinearly(*field));
        EXPECT_GT(field->document()->blockCount(), text.size() / kLongestShownBlock) << "its own blocks";
        field->selectAll();
        QTest::keyClick(field.get(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(QGuiApplication::clipboard()->text() == text);

        // The caret steps one character of the note a key, both ways, over the breaks.
        field->setNoteCursor(NoteCursor::collapsed(c.at));
        for (int i = 1; i <= 3; ++i) {
            QTest::keyClick(field.get(), Qt::Key_Right);
            EXPECT_EQ(field->noteCursor(), NoteCursor::collapsed(c.at + i));
        }
        for (int i = 1; i <= 5; ++i) {
            QTest::keyClick(field.get(), Qt::Key_Left);
            EXPECT_EQ(field->noteCursor(), NoteCursor::collapsed(c.at + 3 - i));
        }
        QTest::keyClick(field.get(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(field.get(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(field.get(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text.mid(c.at - 2, 2));

        // Typing, deleting, a space (which splits a run), cutting a stretch out and undo all act on
        // the note text, and leave the document a fresh build would show.
        field->setNoteCursor(NoteCursor::collapsed(c.at));
        QTest::keyClicks(field.get(), QStringLiteral("Q"));
        EXPECT_EQ(field->noteText(), QString(text).insert(c.at, QLatin1Char('Q')));
        expectSameAsFreshBuild(*field);
        QTest::keyClick(field.get(), Qt::Key_Backspace);
        QTest::keyClick(field.get(), Qt::Key_Backspace);
        EXPECT_EQ(field->noteText(), QString(text).remove(c.at - 1, 1));
        expectSameAsFreshBuild(*field);
        field->setNoteCursor(NoteCursor::collapsed(c.space));
        QTest::keyClicks(field.get(), QStringLiteral(" "));
        EXPECT_TRUE(laidOutLinearly(*field));
        expectSameAsFreshBuild(*field);
        field->replaceDisplayed(c.cutFrom, c.cutTo, QString());
        expectSameAsFreshBuild(*field);
        while (field->canUndo()) {
            field->undoEdit();
            expectSameAsFreshBuild(*field);
        }
        EXPECT_EQ(field->noteText(), text);
        EXPECT_TRUE(laidOutLinearly(*field));
    }
}

TEST(NoteEditFieldTest, TheInputMethodAndWordKeysSeeTheNoteTextNotItsShownBreaks)
{
    const QString run = QString(3000, QLatin1Char('a'));
    const QString words = QStringLiteral("abcdefg ").repeated(3000);
    const QString head = QStringLiteral("x ") + kFieldSpan + QStringLiteral(" ");
    const int cut = int(kLongestShownBlock);
    struct WordCase {
        const char* name;
        QString text;
        int caret;
        // The note text after Ctrl+Backspace there.
        QString deleted;
    };
    const WordCase cases[] = {
        { "the end of a word", QStringLiteral("one two three"), 7, QStringLiteral("one  three") },
        { "the end of a long run", head + run + QStringLiteral(" y"), int(head.size() + run.size()),
            head + QStringLiteral(" y") },
        { "inside a long run", head + run + QStringLiteral(" y"), int(head.size()) + 1001,
            head + run.mid(1001) + QStringLiteral(" y") },
        // Where a long paragraph goes on in a block of its own: the word before is deleted.
        { "the start of a paragraph's next block", words, cut, QString(words).remove(cut - 8, 8) },
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = fieldWith(c.text);
        field->setNoteCursor(NoteCursor::collapsed(c.caret));
        QInputMethodQueryEvent query(Qt::ImSurroundingText | Qt::ImCursorPosition | Qt::ImTextBeforeCursor);
        QCoreApplication::sendEvent(field.get(), &query);
        const QString surrounding = query.value(Qt::ImSurroundingText).toString();
        const int at = query.value(Qt::ImCursorPosition).toInt();
        // The note's own text around the caret: its paragraph, or a good stretch of it on each side.
        ASSERT_TRUE(at >= 0 && at <= surrounding.size());
        EXPECT_TRUE(c.text.mid(c.caret - at, surrounding.size()) == surrounding);
        EXPECT_GE(at, std::min(c.caret, 1000));
        EXPECT_GE(surrounding.size() - at, std::min<qsizetype>(c.text.size() - c.caret, 1000));
        EXPECT_TRUE(query.value(Qt::ImTextBeforeCursor).toString() == surrounding.left(at));

        QTest::keyClick(field.get(), Qt::Key_Backspace, Qt::ControlModifier);
        EXPECT_TRUE(field->noteText() == c.deleted) << field->noteText().size() << " units left of " << c.text.size();
        expectSameAsFreshBuild(*field);
    }
}

TEST(NoteEditFieldTest, AKeyInALongRunReplacesOnlyTheShownTextNearIt)
{
    // The breaks were counted from the run's start: a key in the middle of a run moved every later
    // one, and the field replaced half the run in its document.
    struct KeyCase {
        const char* name;
        QString text;
    };
    const KeyCase cases[] = {
        { "one letter", QString(64 * 1024, QLatin1Char('a')) },
        { "a hash", QStringLiteral("0123456789abcdef").repeated(4 * 1024) },
        { "accented letters", QStringLiteral("e\u0301").repeated(32 * 1024) },
        { "words", QStringLiteral("abcdefg ").repeated(8 * 1024) },
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = fieldWith(c.text);
        int replaced = 0;
        QObject::connect(field->document(), &QTextDocument::contentsChange, field.get(),
            [&replaced](int, int, int added) { replaced += added; });
        for (const int at : { int(c.text.size() / 2), int(c.text.size() / 3) }) {
            replaced = 0;
            field->setNoteCursor(NoteCursor::collapsed(at));
            QTest::keyClicks(field.get(), QStringLiteral("Q"));
            EXPECT_LE(replaced, 4 * kLongestUnbrokenRun) << "at " << at;
            replaced = 0;
            QTest::keyClick(field.get(), Qt::Key_Backspace);
            EXPECT_LE(replaced, 4 * kLongestUnbrokenRun) << "at " << at;
        }
        EXPECT_EQ(field->noteText(), c.text);
        EXPECT_TRUE(laidOutLinearly(*field));
        expectSameAsFreshBuild(*field);
    }
}

// The longest step of the event loop while the field loads `text`: setting it, then each turn until
// its last block is laid out. Whether the layout went on after the setting is in `stepped`.
double longestLoadStepMs(NoteEditField& field, const QString& text, bool* stepped)
{
    double start = threadCpuMs();
    field.setNoteText(text);
    double longest = threadCpuMs() - start;
    const auto laidOut = [&field] {
        const QTextLayout* last = field.document()->lastBlock().layout();
        return last && last->lineCount() > 0;
    };
    *stepped = !laidOut();
    for (int turn = 0; turn < 1'000'000 && !laidOut(); ++turn) {
        start = threadCpuMs();
        QCoreApplication::processEvents();
        longest = std::max(longest, threadCpuMs() - start);
    }
    EXPECT_TRUE(laidOut());
    return longest;
}

TEST(NoteEditFieldTest, ALongLineLoadsAndTypesAsFastAsTheSameBytesAsWords)
{
    // A note of a fenced line of 400 000 "&" froze the window 39 s on every open: Qt broke the line
    // from each of its lines again.
    constexpr qsizetype kBytes = 96 * 1024;
    const QString hostile = QStringLiteral("```\n") + QString(kBytes, QLatin1Char('&')) + QStringLiteral("\n```\n");
    const QString words = QStringLiteral("```\n") + sameBytesAsWords(kBytes) + QStringLiteral("\n```\n");
    NoteEditField field;
    field.resize(400, 800);
    field.show();
    const auto load = [&field](const QString& text) {
        return [&field, text] {
            field.setNoteText(text);
            field.document()->documentLayout()->documentSize();
        };
    };
    const CostComparison loaded = compareCpuMs(load(hostile), load(words), 3, 0);
    EXPECT_TRUE(loaded.holds) << loaded.firstMs << " ms against " << loaded.secondMs << " ms for words";

    // A paragraph of words as long is laid out a block at a time, a part in each step of the event
    // loop, as the same words in short paragraphs are: Qt laid out a text it was given in one piece
    // in one step, and one block in time growing faster than its length (a megabyte: 1.1 s).
    const QString paragraph = sameBytesAsWords(4 * kBytes);
    QString paragraphs = paragraph;
    for (qsizetype at = paragraphs.indexOf(QLatin1Char(' '), 400); at > 0;
         at = paragraphs.indexOf(QLatin1Char(' '), at + 400)) {
        paragraphs[at] = QLatin1Char('\n');
    }
    const CostComparison stepped = compareMeasures(
        [&] {
            bool inSteps = false;
            const double longest = longestLoadStepMs(field, paragraph, &inSteps);
            EXPECT_TRUE(inSteps) << "the long paragraph was laid out in the step that set it";
            EXPECT_TRUE(laidOutLinearly(field));
            return longest;
        },
        [&] {
            bool inSteps = false;
            return longestLoadStepMs(field, paragraphs, &inSteps);
        },
        2, 2);
    EXPECT_TRUE(stepped.holds) << stepped.firstMs << " ms a step against " << stepped.secondMs
                               << " ms for short paragraphs";

    // A key in the middle of the line, and the layout after it.
    NoteEditField other;
    other.resize(400, 800);
    other.show();
    field.setNoteText(hostile);
    other.setNoteText(words);
    const auto type = [](NoteEditField& into) {
        return [&into] {
            into.setNoteCursor(NoteCursor::collapsed(int(into.noteText().size() / 2)));
            QTest::keyClick(&into, Qt::Key_Q);
            into.document()->documentLayout()->documentSize();
        };
    };
    const CostComparison typed = compareCpuMs(type(field), type(other), 3, 0);
    EXPECT_TRUE(typed.holds) << typed.firstMs << " ms against " << typed.secondMs << " ms for words";
}

TEST(NoteEditFieldTest, ReplacingTheTextLeavesNoValidCursor)
{
    auto field = fieldWith(QStringLiteral("abc"));
    EXPECT_FALSE(field->noteCursor().isValid());
    field->setNoteCursor(NoteCursor { 1, 2 });
    EXPECT_EQ(field->noteCursor(), (NoteCursor { 1, 2 }));
    field->setNoteText(QStringLiteral("xyz"));
    EXPECT_FALSE(field->noteCursor().isValid());
}

} // namespace
