// The position map between a note text and what the edit field shows: round trips at every
// position, snapping of hidden positions, and the note edits that displayed edits stand for.
#include "features/notes/domain/note_display_map.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// All three anchor forms, an astral character in a label and in plain text, a "\r\n", a label
// holding "[" and a line break, a "[" that begins nothing, and a marker block at the very end.
const QString kDisplayFixture
    = QStringLiteral("# T\r\nA [big 😀 word](#vx-learning-vocabulary) and [note](#vx-annotation-42) [x\n"
                     "[odd](#vx-learning-phrasal) 😀 [no] x\n\n[m1](#vx-learning-marker-7) body **b**\n\n"
                     "mid\n\n[end](#vx-learning-marker-8) tail");

TEST(NoteDisplayMapTest, ShowsLabelsAndOneCharacterPerCard)
{
    const NoteDisplayMap map = NoteDisplayMap::build(kDisplayFixture);
    const QString display = map.displayText();
    EXPECT_TRUE(display.startsWith(
        QStringLiteral("# T") + QChar(0x200B) + QStringLiteral("\nA big 😀 word and note x\n[odd 😀 [no] x")))
        << display.toStdString();
    EXPECT_EQ(display.count(QChar(NoteDisplayMap::kCardCharacter)), 2);
    EXPECT_TRUE(display.endsWith(QChar(NoteDisplayMap::kCardCharacter)));
    EXPECT_LT(display.size(), kDisplayFixture.size());
    const NoteDisplayRun& last = map.runs().back();
    EXPECT_EQ(last.kind, NoteDisplayRun::Kind::Card);
    EXPECT_EQ(last.title, QStringLiteral("end"));
    EXPECT_EQ(last.body, QStringLiteral(" tail"));
    EXPECT_EQ(last.noteEnd, kDisplayFixture.size());
    EXPECT_EQ(last.markerNumber, 8);
}

TEST(NoteDisplayMapTest, EveryDisplayedPositionComesBackToItself)
{
    const NoteDisplayMap map = NoteDisplayMap::build(kDisplayFixture);
    for (int d = 0; d <= map.displayText().size(); ++d) {
        const int n = map.toNote(d);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, kDisplayFixture.size());
        EXPECT_EQ(map.toDisplay(n), d) << "displayed " << d << " note " << n;
    }
}

TEST(NoteDisplayMapTest, EveryNotePositionMapsIntoTheDisplayAndSnapsToAnEdge)
{
    const NoteDisplayMap map = NoteDisplayMap::build(kDisplayFixture);
    for (int n = 0; n <= kDisplayFixture.size(); ++n) {
        const int d = map.toDisplay(n);
        ASSERT_GE(d, 0);
        ASSERT_LE(d, map.displayText().size());
        // Mapping back lands on a visible position at the same place.
        EXPECT_EQ(map.toDisplay(map.toNote(d)), d);
    }
    const int link = int(kDisplayFixture.indexOf(QStringLiteral("[big")));
    const int labelEnd = link + 1 + int(QStringLiteral("big 😀 word").size());
    const int linkEnd = int(kDisplayFixture.indexOf(QLatin1Char(')'), link)) + 1;
    const int shownStart = map.toDisplay(link);
    EXPECT_EQ(map.toDisplay(link + 1), shownStart) << "the hidden [ snaps to the label's start";
    for (int n = labelEnd; n < linkEnd; ++n) {
        EXPECT_EQ(map.toDisplay(n), shownStart + labelEnd - link - 1) << "link target snaps to the label's end";
    }
    const int marker = int(kDisplayFixture.indexOf(QStringLiteral("[m1]")));
    const int blockEnd = int(kDisplayFixture.indexOf(QStringLiteral("\n\nmid")));
    const int cardShown = map.toDisplay(marker);
    EXPECT_EQ(map.toDisplay(marker + 3), cardShown);
    EXPECT_EQ(map.toDisplay(blockEnd - 2), cardShown + 1);
    EXPECT_EQ(map.toDisplay(blockEnd), cardShown + 1);
}

TEST(NoteDisplayMapTest, DisplayedEditsBecomeNoteEdits)
{
    const QString text = QStringLiteral("a [lab](#vx-learning-main) b [m](#vx-learning-marker-1) x\n\nz");
    const NoteDisplayMap map = NoteDisplayMap::build(text);
    ASSERT_EQ(map.displayText(),
        QStringLiteral("a lab b ") + QChar(NoteDisplayMap::kCardCharacter) + QStringLiteral("\n\nz"));
    struct Case {
        const char* name;
        int start;
        int end;
        QString insertion;
        QString expected;
    };
    const Case cases[] = {
        { "type inside a label", 3, 3, QStringLiteral("X"),
            QStringLiteral("a [lXab](#vx-learning-main) b [m](#vx-learning-marker-1) x\n\nz") },
        { "type at a label's start goes before the link", 2, 2, QStringLiteral("X"),
            QStringLiteral("a X[lab](#vx-learning-main) b [m](#vx-learning-marker-1) x\n\nz") },
        { "type at a label's end goes after the link", 5, 5, QStringLiteral("X"),
            QStringLiteral("a [lab](#vx-learning-main)X b [m](#vx-learning-marker-1) x\n\nz") },
        { "delete part of a label", 3, 4, QString(),
            QStringLiteral("a [lb](#vx-learning-main) b [m](#vx-learning-marker-1) x\n\nz") },
        { "delete a whole label takes the link", 2, 5, QString(),
            QStringLiteral("a  b [m](#vx-learning-marker-1) x\n\nz") },
        { "delete the card takes its block", 8, 9, QString(), QStringLiteral("a [lab](#vx-learning-main) b \n\nz") },
        { "from inside a label across the card", 4, 10, QString(), QStringLiteral("a [la](#vx-learning-main)\nz") },
        { "replace across two runs", 0, 3, QStringLiteral("Q"),
            QStringLiteral("Q[ab](#vx-learning-main) b [m](#vx-learning-marker-1) x\n\nz") },
    };
    for (const Case& c : cases) {
        const NoteTextEdit edit = map.editFor(c.start, c.end);
        EXPECT_EQ(applyNoteTextEdit(text, edit, c.insertion).first, c.expected) << c.name;
    }
}

} // namespace
