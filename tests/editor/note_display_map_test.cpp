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

// Pins the displayed text and the run data for one fixture that mixes ordinary links with marker
// blocks. A link keeps its label and loses its brackets and target, while a marker block shrinks
// to a single card character.
TEST(NoteDisplayMapTest, ShowsLabelsAndOneCharacterPerCard)
{
    const NoteDisplayMap map = NoteDisplayMap::build(kDisplayFixture);
    const QString display = map.displayText();
    // The "\r" is shown as a zero-width space, so it still takes one displayed position. The label
    // opens at the "[" before "x" and runs over the line break and the inner "[", giving
    // "x\n[odd"; "[no]" has no target after it and stays as typed.
    EXPECT_TRUE(display.startsWith(
        QStringLiteral("# T") + QChar(0x200B) + QStringLiteral("\nA big 😀 word and note x\n[odd 😀 [no] x")))
        << display.toStdString();
    EXPECT_EQ(display.count(QChar(NoteDisplayMap::kCardCharacter)), 2);
    EXPECT_TRUE(display.endsWith(QChar(NoteDisplayMap::kCardCharacter)));
    EXPECT_LT(display.size(), kDisplayFixture.size());
    const NoteDisplayRun& last = map.runs().back();
    EXPECT_EQ(last.kind, NoteDisplayRun::Kind::Card);
    EXPECT_EQ(last.title, QStringLiteral("end"));
    // The body starts right after the anchor's ")", so its leading space is kept. No blank line
    // follows this block, so it reaches to the end of the note.
    EXPECT_EQ(last.body, QStringLiteral(" tail"));
    EXPECT_EQ(last.noteEnd, kDisplayFixture.size());
    EXPECT_EQ(last.markerNumber, 8);
}

// toNote must choose, for a displayed position, a note position that toDisplay sends back to the
// same place. Otherwise the caret would move when converted to a note position and back.
TEST(NoteDisplayMapTest, EveryDisplayedPositionComesBackToItself)
{
    const NoteDisplayMap map = NoteDisplayMap::build(kDisplayFixture);
    // The bound is inclusive because a caret may also stand after the last character, which here
    // is a card.
    for (int d = 0; d <= map.displayText().size(); ++d) {
        const int n = map.toNote(d);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, kDisplayFixture.size());
        EXPECT_EQ(map.toDisplay(n), d) << "displayed " << d << " note " << n;
    }
}

// Several note positions can share one displayed position, so a note position need not come back
// to itself. What must hold is that the displayed position is stable under a trip to the note and
// back.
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
    // Sizes are in UTF-16 units, so the emoji counts as two and the label as 11. This puts
    // labelEnd at link + 12, the position just before the "]".
    const int labelEnd = link + 1 + int(QStringLiteral("big 😀 word").size());
    const int linkEnd = int(kDisplayFixture.indexOf(QLatin1Char(')'), link)) + 1;
    const int shownStart = map.toDisplay(link);
    EXPECT_EQ(map.toDisplay(link + 1), shownStart) << "the hidden [ snaps to the label's start";
    // Covers the "]" and the target up to the ")". With an 11-unit label, these positions map to
    // shownStart + 11, the displayed end of the label.
    for (int n = labelEnd; n < linkEnd; ++n) {
        EXPECT_EQ(map.toDisplay(n), shownStart + labelEnd - link - 1) << "link target snaps to the label's end";
    }
    const int marker = int(kDisplayFixture.indexOf(QStringLiteral("[m1]")));
    const int blockEnd = int(kDisplayFixture.indexOf(QStringLiteral("\n\nmid")));
    const int cardShown = map.toDisplay(marker);
    // A card is one character wide, so a position hidden in its block can only land before or
    // after it. One just before the "]" of "[m1]" lands before the card; one near or at the end of
    // the body lands after it.
    EXPECT_EQ(map.toDisplay(marker + 3), cardShown);
    EXPECT_EQ(map.toDisplay(blockEnd - 2), cardShown + 1);
    EXPECT_EQ(map.toDisplay(blockEnd), cardShown + 1);
}

// Checks how a displayed range is turned into ranges of the note to remove. Brackets and targets
// survive while part of their label is left, and go together with the link once the whole label is
// removed.
TEST(NoteDisplayMapTest, DisplayedEditsBecomeNoteEdits)
{
    const QString text = QStringLiteral("a [lab](#vx-learning-main) b [m](#vx-learning-marker-1) x\n\nz");
    const NoteDisplayMap map = NoteDisplayMap::build(text);
    ASSERT_EQ(map.displayText(),
        QStringLiteral("a lab b ") + QChar(NoteDisplayMap::kCardCharacter) + QStringLiteral("\n\nz"));
    // Here start and end are displayed positions: the label takes 2 to 5, the card 8 to 9, and the
    // two line breaks 9 to 11.
    struct Case {
        const char* name;
        int start;
        int end;
        QString insertion;
        QString expected;
    };
    // One displayed range can need several separate removals. Replacing 0 to 3 takes "a " and the
    // "l" but leaves the hidden "[" between them, and 4 to 10 takes the label's "b", keeps its
    // target, then removes " b ", the whole block and one line break.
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

namespace {

// Applies `change` to `text` with `insertion`, and checks the map brought up to date against a
// fresh build of the result, and the displayed change it reports against the two displays.
void expectUpdateMatchesBuild(const QString& text, int start, int removed, const QString& insertion, const char* name)
{
    // A failed ASSERT returns from this helper alone, so a caller's loop still goes on to its next
    // case.
    NoteDisplayMap map = NoteDisplayMap::build(text);
    // The old display has to be copied first, because update changes the map in place.
    const QString oldDisplay = map.displayText();
    const QString next = QString(text).replace(start, removed, insertion);
    const NoteDisplayChange shown = map.update(next, { start, removed, int(insertion.size()) });
    const NoteDisplayMap fresh = NoteDisplayMap::build(next);
    ASSERT_EQ(map.displayText(), fresh.displayText()) << name;
    ASSERT_TRUE(map.runs() == fresh.runs()) << name;
    ASSERT_TRUE(map.missedAnchors() == fresh.missedAnchors()) << name;
    ASSERT_LE(shown.start, shown.oldEnd) << name;
    ASSERT_LE(shown.start, shown.newEnd) << name;
    // Splices the reported stretch of the new display into the old one. This fails if the reported
    // range misses a difference, but passes if the range is wider than it needs to be.
    const QString patched = QString(oldDisplay)
                                .replace(shown.start, shown.oldEnd - shown.start,
                                    fresh.displayText().mid(shown.start, shown.newEnd - shown.start));
    EXPECT_EQ(patched, fresh.displayText()) << name;
}

} // namespace

// Aims single edits at the places where an incremental update can go wrong: anchor brackets and
// targets, block edges, line ends and both ends of the text. An edit there can change how text
// well outside the edited characters is read.
TEST(NoteDisplayMapTest, UpdateAfterAnEditEqualsAFreshBuild)
{
    const QString marker = QStringLiteral("[M](#vx-learning-marker-3)");
    const QString text = QStringLiteral("# T\r\n\nplain [a](#vx-learning-main) and [n](#vx-annotation-1) [x] y\n\n")
        + marker + QStringLiteral(" body\n- point\n\n![图片](/p.png)\n\n:::card translation\n\nhi\n:::\n\nend ")
        + QStringLiteral("[z](#vx-learning-clause)");
    const int span = int(text.indexOf(QStringLiteral("[a]")));
    const int card = int(text.indexOf(marker));
    // Searching for the blank line together with "![" matters, since a bare "\n\n" would already
    // match after the heading.
    const int blockEnd = int(text.indexOf(QStringLiteral("\n\n![")));
    const int image = int(text.indexOf(QStringLiteral("![")));
    const int aiCard = int(text.indexOf(QStringLiteral(":::card")));
    const int size = int(text.size());
    // Unlike displayed edits, these are note positions: start, then a count of characters removed
    // rather than an end.
    struct Case {
        const char* name;
        int start;
        int removed;
        QString insertion;
    };
    // Offsets count from the anchors found above. For example, span + 5 is the "v" of "#vx", so
    // removing it breaks the target, and size - 22 is the "]" of the 24-character last link. Where
    // a range runs to a known end, the count is that end minus the start, as in image + 5 - card -
    // 3.
    const Case cases[] = {
        { "insert at the start", 0, 0, QStringLiteral("x") },
        { "delete at the start", 0, 1, QString() },
        { "insert in the middle of plain text", 10, 0, QStringLiteral("abc") },
        { "insert at the end", size, 0, QStringLiteral("x") },
        { "delete at the end", size - 1, 1, QString() },
        { "delete the end of the last label", size - 22, 1, QString() },
        { "insert inside a label", span + 1, 0, QStringLiteral("bb") },
        { "break a link's target", span + 5, 1, QString() },
        { "type a bracket that swallows the next link", span - 2, 0, QStringLiteral("[") },
        { "close a bracket into a link", int(text.indexOf(QStringLiteral("[x]"))) + 2, 1,
            QStringLiteral("](#vx-learning-phrase)") },
        { "delete before a card", card - 1, 1, QString() },
        { "type inside a card's block", card + int(marker.size()) + 2, 0, QStringLiteral("q") },
        { "split the blank line after a block", blockEnd + 1, 0, QStringLiteral("more") },
        { "remove the blank line after a block", blockEnd, 2, QString() },
        { "delete a card with its block", card, blockEnd - card, QString() },
        { "delete across a card and an image line", card + 3, image + 5 - card - 3, QString() },
        { "edit an image line", image + 2, 2, QStringLiteral("照片") },
        { "paste lines with anchors", image, 0,
            QStringLiteral("one [p](#vx-learning-vocabulary)\r\ntwo\n\n[Q](#vx-learning-marker-9) qb\n\nthree ") },
        { "delete across an AI card", aiCard - 3, 12, QString() },
        { "replace everything", 0, size, QStringLiteral("[w](#vx-learning-main)") },
        { "break a \\r\\n", 3, 0, QStringLiteral("x") },
        { "join a \\r and a \\n", 4, 0, QString() },
    };
    for (const Case& c : cases) {
        expectUpdateMatchesBuild(text, c.start, c.removed, c.insertion, c.name);
    }
}

TEST(NoteDisplayMapTest, UpdatesThroughManyRandomEditsStayEqualToFreshBuilds)
{
    // Small pieces that make and break anchors, blocks and line ends as they meet.
    const QStringList pieces = { QStringLiteral("["), QStringLiteral("]"), QStringLiteral("("), QStringLiteral(")"),
        QStringLiteral("(#vx-learning-"), QStringLiteral("(#vx-learning-marker-"), QStringLiteral("(#vx-annotation-"),
        QStringLiteral("main"), QStringLiteral("12"), QStringLiteral("\n"), QStringLiteral("\n\n"),
        QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("ab"), QStringLiteral(" "), QStringLiteral("😀"),
        QStringLiteral("[w](#vx-learning-main)"), QStringLiteral("[m](#vx-learning-marker-4) b"),
        QStringLiteral("[n](#vx-annotation-x)") };
    // The fixed seed makes each run produce the same edits, so a failing round and step can be
    // reproduced.
    quint32 seed = 20240611;
    // Returns a value from 0 to bound - 1, so bound must be above zero. The multiplication wraps
    // in 32 bits, and the shift drops the low bits, which repeat with short periods in such a
    // generator.
    const auto next = [&seed](int bound) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(bound));
    };
    for (int round = 0; round < 40; ++round) {
        QString text;
        for (int i = next(30); i > 0; --i) {
            text += pieces[next(int(pieces.size()))];
        }
        // The map is built once a round and then only updated, so an error left by one step is
        // carried into the following ones.
        NoteDisplayMap map = NoteDisplayMap::build(text);
        for (int step = 0; step < 40; ++step) {
            // The + 1 lets an edit start at the very end, and keeps the bound at 1 when the text
            // is empty.
            const int start = next(int(text.size()) + 1);
            // Removes 0 to 6 units without passing the end: with 10 units and a start of 8, the
            // bound is 3 and at most 2 go. Positions are UTF-16 units, so an edit may also cut an
            // emoji in half.
            const int removed = next(std::min(6, int(text.size()) - start) + 1);
            QString insertion;
            for (int i = next(3); i > 0; --i) {
                insertion += pieces[next(int(pieces.size()))];
            }
            const QString before = text;
            text.replace(start, removed, insertion);
            map.update(text, { start, removed, int(insertion.size()) });
            const NoteDisplayMap fresh = NoteDisplayMap::build(text);
            ASSERT_TRUE(map == fresh) << "round " << round << " step " << step << ": " << start << " -" << removed
                                      << " +" << insertion.toStdString() << "\n"
                                      << before.toStdString() << "\n=>\n"
                                      << text.toStdString();
        }
    }
}

// The change starts at 40, past the end of the 25-character old text, so it cannot describe the
// edit and update must fall back to a full build.
TEST(NoteDisplayMapTest, AChangeThatDoesNotFitTheTextBuildsAfresh)
{
    NoteDisplayMap map = NoteDisplayMap::build(QStringLiteral("ab [x](#vx-learning-main)"));
    const QString next = QStringLiteral("[y](#vx-annotation-1) cd");
    const NoteDisplayChange shown = map.update(next, { 40, 1, 0 });
    EXPECT_TRUE(map == NoteDisplayMap::build(next));
    // The whole display is reported as changed: "ab x" becomes "y cd", both four characters long.
    // The extra parentheses keep the macro from splitting its arguments at the commas in the
    // braces.
    EXPECT_EQ(shown, (NoteDisplayChange { 0, 4, 4 }));
}

TEST(NoteDisplayMapTest, TextChangesCoverWhatDiffers)
{
    EXPECT_EQ(noteTextChangeBetween(QStringLiteral("abcdef"), QStringLiteral("abXYef")), (NoteTextChange { 2, 2, 2 }));
    // The common start is matched first, so the added "a" is placed at 3, the last place it could
    // be. The common end must not overlap that start, or the removed count would go negative.
    EXPECT_EQ(noteTextChangeBetween(QStringLiteral("aaa"), QStringLiteral("aaaa")), (NoteTextChange { 3, 0, 1 }));
    // Equal texts give an empty change that stands at the end of the text.
    EXPECT_EQ(noteTextChangeBetween(QStringLiteral("abc"), QStringLiteral("abc")), (NoteTextChange { 3, 0, 0 }));
    EXPECT_EQ(noteTextChangeBetween(QString(), QStringLiteral("x")), (NoteTextChange { 0, 0, 1 }));
    const NoteTextEdit edit { { { 2, 4 }, { 6, 9 } }, 2 };
    // One change must cover both removed ranges, so it spans 2 to 9, which is 7 units. The two
    // units kept between 4 and 6 count as inserted again, and with the one typed that makes 3.
    EXPECT_EQ(noteTextChangeOf(edit, 1), (NoteTextChange { 2, 7, 3 }));
    // With nothing removed, the start comes from the insertion position.
    EXPECT_EQ(noteTextChangeOf(NoteTextEdit { {}, 5 }, 2), (NoteTextChange { 5, 0, 2 }));
}
