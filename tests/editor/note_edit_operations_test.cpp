// The text operations of the notes editor as tables: formatting, line prefixes, insertions,
// image lines, card and marker deletion, and the occurrence rules of the kept selection.
#include "features/notes/domain/note_edit_operations.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>

using namespace kestrine;

namespace {

// A caret with nothing selected. The tables compare it with the returned cursor as a whole, not
// with a bare offset, so the expected column of each row can stay a plain int.
NoteCursor at(int position)
{
    return NoteCursor::collapsed(position);
}

// With a selection the markers go around it; without one the placeholder is written between them,
// so that there is something to type over. Where the caret lands tells the two apart: before the
// suffix when the placeholder was used, after it when text was wrapped.
TEST(NoteEditOperationsTest, ApplyFormat)
{
    struct Case {
        const char* name;
        QString text;
        NoteCursor cursor;
        QString expected;
        int caret;
    };
    // The first caret is 1 + 2 + 2 = 5: the offset, the prefix and the two-character placeholder.
    // The selection { 3, 1 } runs backwards and still wraps "bc", giving 1 + 2 + 2 + 2 = 7 with
    // the suffix counted. A default cursor stands for the end of the text, so "ab" gives 2 + 2 + 2
    // = 6.
    const Case cases[] = {
        { "collapsed: between placeholder and suffix", QStringLiteral("ab"), at(1), QStringLiteral("a**粗体**b"), 5 },
        { "selection kept, caret after suffix", QStringLiteral("abcd"), NoteCursor { 3, 1 }, QStringLiteral("a**bc**d"),
            7 },
        { "no cursor acts at the end", QStringLiteral("ab"), NoteCursor {}, QStringLiteral("ab**粗体**"), 6 },
        { "empty text", QString(), NoteCursor {}, QStringLiteral("**粗体**"), 4 },
    };
    for (const Case& c : cases) {
        const NoteEditResult result
            = noteApplyFormat(c.text, c.cursor, QStringLiteral("**"), QStringLiteral("**"), QStringLiteral("粗体"));
        EXPECT_EQ(result.text, c.expected) << c.name;
        EXPECT_EQ(result.cursor, at(c.caret)) << c.name;
    }
}

// The toggle looks at one line, the one that holds the cursor's base: a prefix at its start is
// removed, otherwise one is inserted.
TEST(NoteEditOperationsTest, ToggleLinePrefix)
{
    struct Case {
        const char* name;
        QString text;
        NoteCursor cursor;
        QString expected;
        int caret;
    };
    // The caret is set from the line's start, not shifted from where it was: in "one\ntwo" the
    // line starts at 4, so offset 6 becomes 4 + 2 = 6 and not 8. After a removal it is the line
    // start itself. In "a\n-" the last line is shorter than "- " and so cannot carry it; the
    // prefix is put in front of the lone dash, without reading past the end.
    const Case cases[] = {
        { "insert at 0", QStringLiteral("ab"), at(0), QStringLiteral("- ab"), 2 },
        { "remove again", QStringLiteral("- ab"), at(2), QStringLiteral("ab"), 0 },
        { "prefix is the whole text", QStringLiteral("- "), at(0), QString(), 0 },
        { "second line, caret after prefix", QStringLiteral("one\ntwo"), at(6), QStringLiteral("one\n- two"), 6 },
        { "no cursor: the last line", QStringLiteral("one\ntwo"), NoteCursor {}, QStringLiteral("one\n- two"), 6 },
        { "base decides the line", QStringLiteral("a\nb\nc"), NoteCursor { 2, 4 }, QStringLiteral("a\n- b\nc"), 4 },
        { "prefix longer than the rest", QStringLiteral("a\n-"), at(3), QStringLiteral("a\n- -"), 4 },
    };
    for (const Case& c : cases) {
        const NoteEditResult result = noteToggleLinePrefix(c.text, c.cursor, QStringLiteral("- "));
        EXPECT_EQ(result.text, c.expected) << c.name;
        EXPECT_EQ(result.cursor, at(c.caret)) << c.name;
    }
}

// Two steps of adding an image: the insertion itself, and the line breaks that must surround the
// Markdown so that it stands on its own line.
TEST(NoteEditOperationsTest, InsertAtCursorAndImageLines)
{
    // The selected "ab" is not replaced: X goes in at offset 2, and the caret follows it to 3.
    EXPECT_EQ(noteInsertAtCursor(QStringLiteral("abc"), NoteCursor { 0, 2 }, QStringLiteral("X")),
        (NoteEditResult { QStringLiteral("abXc"), at(3) }));
    EXPECT_EQ(noteInsertAtCursor(QStringLiteral("abc"), NoteCursor {}, QStringLiteral("X")),
        (NoteEditResult { QStringLiteral("abcX"), at(4) }));
    // An offset past the end, as an old cursor may hold after the text got shorter, counts as the
    // end: 9 becomes 3.
    EXPECT_EQ(noteInsertAtCursor(QStringLiteral("abc"), at(9), QStringLiteral("X")).text, QStringLiteral("abcX"));
    struct Case {
        const char* name;
        QString text;
        int position;
        QString expected;
    };
    // The function returns just the piece to insert and leaves the note alone. A break is added on
    // a side where a neighbouring character exists and is not already "\n". In "a\n\nb" at 2 both
    // neighbours are breaks, so none is added; at 0 or at the end the missing neighbour needs
    // none.
    const Case cases[] = {
        { "inside a line: breaks on both sides", QStringLiteral("ab"), 1, QStringLiteral("\n![图片](p.png)\n") },
        { "empty note: the line alone", QString(), 0, QStringLiteral("![图片](p.png)") },
        { "after a line break, before one", QStringLiteral("a\n\nb"), 2, QStringLiteral("![图片](p.png)") },
        { "at the end after text", QStringLiteral("a"), 1, QStringLiteral("\n![图片](p.png)") },
        { "at 0 before text", QStringLiteral("a"), 0, QStringLiteral("![图片](p.png)\n") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(noteImageLineInsertion(c.text, c.position, QStringLiteral("p.png")), c.expected) << c.name;
    }
}

TEST(NoteEditOperationsTest, InsertAfterFirstAndLastOccurrence)
{
    const QString text = QStringLiteral("one two one two");
    // The needle is trimmed before the search. Taken literally, " two " would match from 3 to 8
    // and give "one two !one two"; trimmed, it matches from 4 to 7 and the mark follows the word
    // directly.
    EXPECT_EQ(
        noteInsertAfterFirst(text, QStringLiteral(" two "), QStringLiteral("!")), QStringLiteral("one two! one two"));
    EXPECT_EQ(noteInsertAfterFirst(text, QStringLiteral("three"), QStringLiteral("!")), std::nullopt);
    // A needle of blanks is nothing once trimmed, and must not count as a match at offset 0.
    EXPECT_EQ(noteInsertAfterFirst(text, QStringLiteral("  "), QStringLiteral("!")), std::nullopt);
    // The pair is start and end, the end exclusive: the second "two" fills offsets 12 to 14.
    EXPECT_EQ(noteLastOccurrence(text, QStringLiteral("two")), std::make_optional(std::pair(12, 15)));
    // QString itself finds an empty string in any text, so the empty needle needs an answer of its
    // own.
    EXPECT_EQ(noteLastOccurrence(text, QString()), std::nullopt);
    EXPECT_EQ(noteLastOccurrence(text, QStringLiteral("zz")), std::nullopt);
}

// Cards are counted from 0 in text order, and the line breaks around a removed card are tidied so
// that no gap is left where it stood.
TEST(NoteEditOperationsTest, DeleteCardBlock)
{
    struct Case {
        const char* name;
        QString text;
        int index;
        std::optional<QString> expected;
        int caret;
    };
    // The expected caret is one before the card's start, but not below 0: the card starts at 6 in
    // the first row and gives 5, at 3 in the second and gives 2, at 20 in the fourth and gives 19,
    // and at 0 in the third, which stays 0. In the second row the blank lines on both sides shrink
    // to a single break.
    const Case cases[] = {
        { "only card, text before without a break", QStringLiteral("intro\n:::card translation\n\nhi\n:::\n"), 0,
            QStringLiteral("intro\n"), 5 },
        { "card between paragraphs", QStringLiteral("a\n\n:::card x\nbody\n:::\n\nb"), 0, QStringLiteral("a\nb"), 2 },
        { "card at the start", QStringLiteral(":::card x\nbody\n:::\nafter"), 0, QStringLiteral("after"), 0 },
        { "second card", QStringLiteral("a\n:::card x\n1\n:::\nb\n:::card y\n2\n:::"), 1,
            QStringLiteral("a\n:::card x\n1\n:::\nb\n"), 19 },
        { "index outside", QStringLiteral("a"), 0, std::nullopt, 0 },
    };
    for (const Case& c : cases) {
        const std::optional<NoteEditResult> result = noteDeleteCardBlock(c.text, c.index);
        // Both sides must agree on whether there is a result before either is dereferenced; the
        // assertion leaves the test otherwise.
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
        if (result) {
            EXPECT_EQ(result->text, *c.expected) << c.name;
            EXPECT_EQ(result->cursor, at(std::min(c.caret, int(c.expected->size())))) << c.name;
        }
    }
}

// The caller hands over the range from the marker's link to the end of its paragraph; the
// operation itself widens the range backwards to where that paragraph begins.
TEST(NoteEditOperationsTest, DeleteMarkerBlock)
{
    const QString link = QStringLiteral("[m](#vx-learning-marker-3)");
    struct Case {
        const char* name;
        QString text;
        QString expected;
        int caret;
    };
    // In the third row the link follows "x\ny ", a single break that does not end a paragraph, so
    // the deletion reaches back to offset 3, just after the blank line, and takes "x" along. In
    // the last row the same rule empties the text. Blank lines around the paragraph stay, which
    // leaves four breaks in "a\n\n\n\nc".
    const Case cases[] = {
        { "first line", link + QStringLiteral(" body\n\nrest"), QStringLiteral("\n\nrest"), 0 },
        { "own paragraph", QStringLiteral("a\n\n") + link + QStringLiteral(" b\n\nc"), QStringLiteral("a\n\n\n\nc"),
            3 },
        { "inside a paragraph", QStringLiteral("p\n\nx\ny ") + link + QStringLiteral(" z"), QStringLiteral("p\n\n"),
            3 },
        { "to the end", QStringLiteral("a\n") + link, QString(), 0 },
    };
    for (const Case& c : cases) {
        const int start = int(c.text.indexOf(link));
        // The search begins behind the link, or the blank line before the marker in the second row
        // would be taken for the end.
        const qsizetype blank = c.text.indexOf(QLatin1String("\n\n"), start + link.size());
        // A marker in the last paragraph has no blank line after it, and its block runs to the end
        // of the text.
        const int end = blank < 0 ? int(c.text.size()) : int(blank);
        const std::optional<NoteEditResult> result = noteDeleteMarkerBlock(c.text, start, end);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->text, c.expected) << c.name;
        EXPECT_EQ(result->cursor, at(c.caret)) << c.name;
    }
    // An empty range at the end of the text holds nothing to delete, which is reported as no
    // result and not as an unchanged text.
    EXPECT_EQ(noteDeleteMarkerBlock(QStringLiteral("ab"), 2, 2), std::nullopt);
}

// Both operations work from the block's offsets into the text it was found in, so a block must not
// be used on a text edited since.
TEST(NoteEditOperationsTest, ImageLines)
{
    const QString text = QStringLiteral("a\n![x](p.png)\nb");
    // The end is exclusive: the image Markdown has 11 characters, 2 + 11 = 13, and offset 13 is
    // the "\n" after it.
    const NoteImageBlock block { .alt = QStringLiteral("x"), .src = QStringLiteral("p.png"), .start = 2, .end = 13 };
    // The line's own break goes with it, or an empty line would remain between "a" and "b".
    EXPECT_EQ(noteDeleteImageBlock(text, block), (NoteEditResult { QStringLiteral("a\nb"), at(2) }));
    // Here the break stays, and the caret is put at the end of the new line, 2 + 11 = 13.
    EXPECT_EQ(noteReplaceImageLine(text, block, QStringLiteral("![y](q.png)")),
        (NoteEditResult { QStringLiteral("a\n![y](q.png)\nb"), at(13) }));
    // The last argument takes the place of the block's end. 99 is cut to the text's 15 characters,
    // so everything from offset 2 on is replaced.
    EXPECT_EQ(noteReplaceImageLine(text, block, QStringLiteral("Z"), 99).text, QStringLiteral("a\nZ"));
    // Without a line break after the image there is none to remove, and the one before it is kept.
    // The alt text and source are left empty here: the deletion goes by the offsets.
    const NoteImageBlock atEnd { .start = 2, .end = 13 };
    EXPECT_EQ(noteDeleteImageBlock(QStringLiteral("a\n![x](p.png)"), atEnd).text, QStringLiteral("a\n"));
}

// A three-way merge by lines: base is the text both sides started from, local the typing, remote
// the file. A line changed by one side takes that side's version; where both changed the same
// place, both versions are written, local first.
TEST(NoteEditOperationsTest, MergeKeepsEveryLineOfBothSides)
{
    struct Case {
        const char* name;
        QString base;
        QString local;
        QString remote;
        QString expected;
    };
    const Case cases[] = {
        { "nothing typed takes the file", QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a\n\n![p](p)"),
            QStringLiteral("a\n\n![p](p)") },
        { "file unchanged keeps the typing", QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("a"),
            QStringLiteral("ab") },
        { "the same change once", QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("abc"),
            QStringLiteral("abc") },
        { "typing before an appended photo", QStringLiteral("# T\nbody"), QStringLiteral("# T\nX body"),
            QStringLiteral("# T\nbody\n\n![p](p)"), QStringLiteral("# T\nX body\n\n![p](p)") },
        { "a new title above the typing", QStringLiteral("# Old\nbody"), QStringLiteral("# Old\nbody!"),
            QStringLiteral("# New\nbody"), QStringLiteral("# New\nbody!") },
        { "typing on a last line without a newline, a line added after it", QStringLiteral("abc"),
            QStringLiteral("abcX"), QStringLiteral("abc\nP"), QStringLiteral("abcX\nP") },
        { "both add a line at the end: never glued, the typing first", QStringLiteral("t\n"), QStringLiteral("t\nmine"),
            QStringLiteral("t\ntheirs\n"), QStringLiteral("t\nmine\ntheirs\n") },
        { "typed into an empty note before its text arrived", QString(), QStringLiteral("typed"),
            QStringLiteral("# Server\n\nbody\n"), QStringLiteral("typed\n# Server\n\nbody\n") },
        { "an outside change between two of the learner's", QStringLiteral("1\n2\n3\n4\n5\n"),
            QStringLiteral("1\n2 mine\n3\n4 mine\n5\n"), QStringLiteral("1\n2\n3 theirs\n4\n5\n"),
            QStringLiteral("1\n2 mine\n3 theirs\n4 mine\n5\n") },
        { "outside changes around the learner's", QStringLiteral("a\nb\nc"), QStringLiteral("a\nB\nc"),
            QStringLiteral("A\nb\nC"), QStringLiteral("A\nB\nC") },
        { "a pulled title and card around the typing", QStringLiteral("# Old\n\nparagraph one\n\nparagraph two\n"),
            QStringLiteral("# Old\n\nparagraph one, edited\n\nparagraph two\n"),
            QStringLiteral("# New\n\nparagraph one\n\nparagraph two\n\n:::card translation\n\n译文\n\n:::\n"),
            QStringLiteral("# New\n\nparagraph one, edited\n\nparagraph two\n\n:::card translation\n\n译文\n\n:::\n") },
        { "the title line renamed on both sides keeps both names", QStringLiteral("# T\nbody"),
            QStringLiteral("# Mine\nbody"), QStringLiteral("# Theirs\nbody"),
            QStringLiteral("# Mine\n# Theirs\nbody") },
        { "one line changed on both sides keeps both lines", QStringLiteral("abcdef"), QStringLiteral("abXYef"),
            QStringLiteral("aZZZZf"), QStringLiteral("abXYef\naZZZZf") },
        { "a capture appended while a line is typed at the end", QStringLiteral("day\n\n\n![a](a.jpg)\n\n> 08:00\n"),
            QStringLiteral("day\n\n\n![a](a.jpg)\n\n> 08:00\nseen at the gate"),
            QStringLiteral("day\n\n\n![a](a.jpg)\n\n> 08:00\n\n\n\n![b](b.jpg)\n\n> 08:01\n"),
            QStringLiteral("day\n\n\n![a](a.jpg)\n\n> 08:00\nseen at the gate\n\n\n\n![b](b.jpg)\n\n> 08:01\n") },
        { "a capture appended while the first line is typed", QStringLiteral("day\n\n> 08:00\n"),
            QStringLiteral("day, rainy\n\n> 08:00\n"), QStringLiteral("day\n\n> 08:00\n\n\n\n![b](b.jpg)\n"),
            QStringLiteral("day, rainy\n\n> 08:00\n\n\n\n![b](b.jpg)\n") },
        { "lines both sides add at one place are written once", QStringLiteral("a\n"), QStringLiteral("a\nb\n"),
            QStringLiteral("a\nb\nc\n"), QStringLiteral("a\nb\nc\n") },
        { "a removed line and an edit of the next", QStringLiteral("a\nb\nc\n"), QStringLiteral("a\nc\n"),
            QStringLiteral("a\nb\nC\n"), QStringLiteral("a\nC\n") },
        { "lines of other scripts stay whole", QStringLiteral("😀\n甲"), QStringLiteral("😀x\n甲"),
            QStringLiteral("😀\n甲乙"), QStringLiteral("😀x\n甲乙") },
        // An unlock, then the text of a save that failed while the note was open: the file holds what
        // the save began from.
        { "a failed save taken up after an unlock", QStringLiteral("secret"), QStringLiteral("secret, typed"),
            QStringLiteral("secret"), QStringLiteral("secret, typed") },
        // A lock whose key the editor was handed: the file opens to the text it locked.
        { "typing kept through a lock", QStringLiteral("plain\n"), QStringLiteral("plain\nmore\n"),
            QStringLiteral("plain\n"), QStringLiteral("plain\nmore\n") },
        // The blank line that ends the merge came from a side whose text goes on past it: written with
        // a "\n" after it, or it would read as the end of the text.
        { "a blank line left last by the other side's removals", QStringLiteral("\nb\n}\na\na\n}"),
            QStringLiteral("\nb\n}\n\na\n}"), QStringLiteral("b\n}\na"), QStringLiteral("b\n}\n\n") },
    };
    for (const Case& c : cases) {
        // The argument order matters: with local and remote swapped, the renamed title would come
        // out as "# Theirs" above "# Mine".
        EXPECT_EQ(noteMergeTexts(c.base, c.local, c.remote), c.expected) << c.name;
    }
}

// Random small line edits of one base on both sides, with a fixed seed. Every line a side added
// (each added line is one of a kind) is in the result, and every line of the result is a line of
// one of the three texts: none is lost, none is two glued together.
TEST(NoteEditOperationsTest, MergeOfRandomLineEditsLosesAndGluesNothing)
{
    // The engine's sequence is fixed by the C++ standard, but the distribution's mapping is not,
    // so the same rounds come back with the same standard library and may differ with another.
    std::mt19937 random(60);
    // Gives 0 to below - 1. The argument must be at least 1, since the distribution needs a range
    // that is not reversed; callers that pass a list size rule out the empty list first or add 1.
    const auto pick = [&random](int below) { return int(std::uniform_int_distribution<int>(0, below - 1)(random)); };
    // No lines give an empty text even when a final break is asked for, as a lone "\n" would read
    // as one blank line.
    const auto textOf = [](const QStringList& lines, bool newline) {
        return lines.join(QLatin1Char('\n')) + (newline && !lines.isEmpty() ? QStringLiteral("\n") : QString());
    };
    // Runs on through both sides and all rounds, so that no added line is equal to another and a
    // count of 1 in the merge is a meaningful check.
    int added = 0;
    for (int round = 0; round < 3000; ++round) {
        QStringList base;
        const int size = pick(7);
        for (int i = 0; i < size; ++i) {
            // Blank and repeated lines, as notes have them, make the alignment ambiguous.
            base.append(pick(4) == 0 ? QString()
                    : pick(4) == 0   ? QStringLiteral("same")
                                     : QStringLiteral("b%1").arg(i));
        }
        const bool baseNewline = pick(2) == 0;
        // Both sides start as copies of the base and are then edited independently, so their edits
        // may fall on the same line.
        QStringList sides[2] = { base, base };
        QStringList addedLines[2];
        for (int side = 0; side < 2; ++side) {
            QStringList& lines = sides[side];
            for (int edits = pick(4); edits > 0; --edits) {
                const QString fresh
                    = QStringLiteral("%1%2").arg(side == 0 ? QLatin1Char('o') : QLatin1Char('t')).arg(++added);
                // An empty list allows just an insertion: replacing or removing would need an
                // index that does not exist.
                const int kind = lines.isEmpty() ? 0 : pick(3);
                if (kind == 0) {
                    // One more position than there are lines: the size itself means after the last
                    // one.
                    lines.insert(pick(int(lines.size()) + 1), fresh);
                } else if (kind == 1) {
                    lines[pick(int(lines.size()))] = fresh;
                } else {
                    lines.removeAt(pick(int(lines.size())));
                }
            }
            // Collected after the edits, not while they are made, because a later edit can replace
            // or remove a line that an earlier one added; such a line is not expected in the
            // merge.
            for (const QString& line : std::as_const(lines)) {
                if (!base.contains(line) && line != QStringLiteral("same") && !line.isEmpty()) {
                    addedLines[side].append(line);
                }
            }
        }
        const QString baseText = textOf(base, baseNewline);
        // In a third of the draws a side ends differently from the base, to cover a final break
        // that was added or taken away along with the line edits.
        const QString local = textOf(sides[0], pick(3) == 0 ? !baseNewline : baseNewline);
        const QString remote = textOf(sides[1], pick(3) == 0 ? !baseNewline : baseNewline);
        const QString merged = noteMergeTexts(baseText, local, remote);
        const QStringList mergedLines = merged.split(QLatin1Char('\n'));
        // The extra breaks keep the last line of one text apart from the first of the next. A
        // final "\n" splits into an empty entry here just as it does in the merged lines, so the
        // two lists can be compared.
        const QStringList inputLines
            = (baseText + QLatin1Char('\n') + local + QLatin1Char('\n') + remote).split(QLatin1Char('\n'));
        // Called in the message of a failing assertion; when the check holds, the streamed
        // operands are not evaluated and the text is not built.
        const auto describe = [&] {
            return QStringLiteral("base [%1] local [%2] remote [%3] merged [%4]")
                .arg(baseText, local, remote, merged)
                .toStdString();
        };
        for (int side = 0; side < 2; ++side) {
            for (const QString& line : std::as_const(addedLines[side])) {
                // 0 would be a lost line, 2 one written twice. Whole entries are compared, so "o1"
                // is not found inside "o12".
                ASSERT_EQ(mergedLines.count(line), 1) << line.toStdString() << " in " << describe();
            }
        }
        for (const QString& line : mergedLines) {
            // Two lines glued together, such as "o1t2", form an entry that none of the three texts
            // has.
            ASSERT_TRUE(inputLines.contains(line)) << line.toStdString() << " in " << describe();
        }
    }
}

// Changes of the two sides on different lines (next to each other or apart) give exactly the text
// with both applied, whatever the mix of replaced, removed and inserted lines.
TEST(NoteEditOperationsTest, MergeOfChangesOnDifferentLinesIsExact)
{
    // Unlike the test before, this one builds the expected text alongside the two sides, which is
    // possible because no place is changed by both.
    std::mt19937 random(61);
    const auto pick = [&random](int below) { return int(std::uniform_int_distribution<int>(0, below - 1)(random)); };
    int fresh = 0;
    for (int round = 0; round < 3000; ++round) {
        const int size = pick(9);
        QStringList base;
        for (int i = 0; i < size; ++i) {
            base.append(QStringLiteral("line %1").arg(i));
        }
        // Each base line is kept, or replaced or removed by one side; each place between lines gets
        // lines from at most one side.
        enum Owner { Kept, Local, Remote };
        // Holds the Owner values 0, 1 and 2. Local and Remote less 1 are the indexes into sides,
        // so the order of the enumerators is part of the code below.
        std::vector<int> lineOwner(static_cast<size_t>(size));
        // Has an effect just for lines with an owner, and wins over blanked: a removed line is
        // written neither changed nor blank.
        std::vector<bool> removed(static_cast<size_t>(size));
        // A changed line may become blank, as paragraphs are split.
        std::vector<bool> blanked(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i) {
            lineOwner[size_t(i)] = pick(3);
            removed[size_t(i)] = pick(3) == 0;
            blanked[size_t(i)] = pick(4) == 0;
        }
        QStringList sides[2];
        QStringList expected;
        // Place n is the gap before base line n. The loop goes one past the last line, so that
        // lines can also be inserted at the end.
        for (int place = 0; place <= size; ++place) {
            // Out of 16 draws on average, 4 insert for local, 3 for remote and 9 insert nothing,
            // the second draw being made when the first fails.
            int owner = pick(4) == 0 ? Local : pick(4) == 0 ? Remote : Kept;
            // Lines inserted between two lines the other side both changed are inside that change.
            if (owner != Kept && place > 0 && place < size && lineOwner[size_t(place - 1)] != Kept
                && lineOwner[size_t(place - 1)] != owner && lineOwner[size_t(place)] == lineOwner[size_t(place - 1)]) {
                owner = Kept;
            }
            if (owner != Kept) {
                const QString inserted = QStringLiteral("new %1").arg(++fresh);
                sides[owner - 1].append(inserted);
                expected.append(inserted);
            }
            // The gap after the last line has no base line behind it; base[size] would be out of
            // range.
            if (place == size) {
                break;
            }
            const QString line = base[place];
            const QString changed = blanked[size_t(place)] ? QString() : line + QStringLiteral(" changed");
            const int changer = lineOwner[size_t(place)];
            for (int side = 0; side < 2; ++side) {
                // The side that does not own the change keeps the base line. With Kept, which is
                // 0, the test holds for both sides, and both keep it.
                if (changer != side + 1) {
                    sides[side].append(line);
                } else if (!removed[size_t(place)]) {
                    sides[side].append(changed);
                }
            }
            if (changer == Kept) {
                expected.append(line);
            } else if (!removed[size_t(place)]) {
                expected.append(changed);
            }
        }
        // A text whose last line is blank ends with a "\n" after it: without one, that "\n" would
        // be the end of the text and the blank line gone.
        const auto textOf = [](const QStringList& lines) {
            const QString joined = lines.join(QLatin1Char('\n'));
            return !lines.isEmpty() && lines.last().isEmpty() ? joined + QLatin1Char('\n') : joined;
        };
        const QString merged = noteMergeTexts(textOf(base), textOf(sides[0]), textOf(sides[1]));
        // The exact text is compared, so order and blank lines count as well, not just the
        // presence of lines.
        ASSERT_EQ(merged, textOf(expected))
            << "base [" << textOf(base).toStdString() << "] local [" << textOf(sides[0]).toStdString() << "] remote ["
            << textOf(sides[1]).toStdString() << "]";
    }
}

// A two-thousand-line note with a change every few lines on each side merges like a short one; when
// the other side turned the note around (past the bound of the difference search) no added line is
// lost either.
TEST(NoteEditOperationsTest, MergeOfALongNoteKeepsEveryChange)
{
    QStringList base;
    QStringList local;
    QStringList remote;
    for (int i = 0; i < 2000; ++i) {
        const QString line = i % 7 == 3 ? QString() : QStringLiteral("Line %1 of a long note.").arg(i);
        base.append(line);
        local.append(i % 40 == 11 ? QStringLiteral("local %1").arg(i) : line);
        remote.append(i % 40 == 31 ? QStringLiteral("remote %1").arg(i) : line);
    }
    QStringList expected = base;
    for (int i = 0; i < 2000; ++i) {
        // Away from local's changes the remote line is right in both cases: it is either remote's
        // change or equal to the base.
        expected[i] = i % 40 == 11 ? local[i] : remote[i];
    }
    const QString baseText = base.join(QLatin1Char('\n'));
    const QString localText = local.join(QLatin1Char('\n'));
    EXPECT_EQ(noteMergeTexts(baseText, localText, remote.join(QLatin1Char('\n'))), expected.join(QLatin1Char('\n')));

    // Reversed, the remote has few lines left in the base's order. An exact result cannot be named
    // for this, so the checks below ask just that added lines appear once and no line is made up.
    QStringList turned(remote.rbegin(), remote.rend());
    const QStringList merged
        = noteMergeTexts(baseText, localText, turned.join(QLatin1Char('\n'))).split(QLatin1Char('\n'));
    for (int i = 0; i < 2000; ++i) {
        if (i % 40 == 11) {
            EXPECT_EQ(merged.count(local[i]), 1) << local[i].toStdString();
        }
        if (i % 40 == 31) {
            EXPECT_EQ(merged.count(remote[i]), 1) << remote[i].toStdString();
        }
    }
    for (const QString& line : merged) {
        ASSERT_TRUE(base.contains(line) || local.contains(line) || remote.contains(line)) << line.toStdString();
    }
}

} // namespace
