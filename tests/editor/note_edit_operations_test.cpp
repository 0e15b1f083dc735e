// The text operations of the notes editor as tables: formatting, line prefixes, insertions,
// image lines, card and marker deletion, and the occurrence rules of the kept selection.
#include "features/notes/domain/note_edit_operations.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

NoteCursor at(int position)
{
    return NoteCursor::collapsed(position);
}

TEST(NoteEditOperationsTest, ApplyFormat)
{
    struct Case {
        const char* name;
        QString text;
        NoteCursor cursor;
        QString expected;
        int caret;
    };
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

TEST(NoteEditOperationsTest, ToggleLinePrefix)
{
    struct Case {
        const char* name;
        QString text;
        NoteCursor cursor;
        QString expected;
        int caret;
    };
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

TEST(NoteEditOperationsTest, InsertAtCursorAndImageLines)
{
    EXPECT_EQ(noteInsertAtCursor(QStringLiteral("abc"), NoteCursor { 0, 2 }, QStringLiteral("X")),
        (NoteEditResult { QStringLiteral("abXc"), at(3) }));
    EXPECT_EQ(noteInsertAtCursor(QStringLiteral("abc"), NoteCursor {}, QStringLiteral("X")),
        (NoteEditResult { QStringLiteral("abcX"), at(4) }));
    EXPECT_EQ(noteInsertAtCursor(QStringLiteral("abc"), at(9), QStringLiteral("X")).text, QStringLiteral("abcX"));
    struct Case {
        const char* name;
        QString text;
        int position;
        QString expected;
    };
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
    EXPECT_EQ(
        noteInsertAfterFirst(text, QStringLiteral(" two "), QStringLiteral("!")), QStringLiteral("one two! one two"));
    EXPECT_EQ(noteInsertAfterFirst(text, QStringLiteral("three"), QStringLiteral("!")), std::nullopt);
    EXPECT_EQ(noteInsertAfterFirst(text, QStringLiteral("  "), QStringLiteral("!")), std::nullopt);
    EXPECT_EQ(noteLastOccurrence(text, QStringLiteral("two")), std::make_optional(std::pair(12, 15)));
    EXPECT_EQ(noteLastOccurrence(text, QString()), std::nullopt);
    EXPECT_EQ(noteLastOccurrence(text, QStringLiteral("zz")), std::nullopt);
}

TEST(NoteEditOperationsTest, DeleteCardBlock)
{
    struct Case {
        const char* name;
        QString text;
        int index;
        std::optional<QString> expected;
        int caret;
    };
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
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
        if (result) {
            EXPECT_EQ(result->text, *c.expected) << c.name;
            EXPECT_EQ(result->cursor, at(std::min(c.caret, int(c.expected->size())))) << c.name;
        }
    }
}

TEST(NoteEditOperationsTest, DeleteMarkerBlock)
{
    const QString link = QStringLiteral("[m](#vx-learning-marker-3)");
    struct Case {
        const char* name;
        QString text;
        QString expected;
        int caret;
    };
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
        const qsizetype blank = c.text.indexOf(QLatin1String("\n\n"), start + link.size());
        const int end = blank < 0 ? int(c.text.size()) : int(blank);
        const std::optional<NoteEditResult> result = noteDeleteMarkerBlock(c.text, start, end);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->text, c.expected) << c.name;
        EXPECT_EQ(result->cursor, at(c.caret)) << c.name;
    }
    EXPECT_EQ(noteDeleteMarkerBlock(QStringLiteral("ab"), 2, 2), std::nullopt);
}

TEST(NoteEditOperationsTest, ImageLines)
{
    const QString text = QStringLiteral("a\n![x](p.png)\nb");
    const NoteImageBlock block { .alt = QStringLiteral("x"), .src = QStringLiteral("p.png"), .start = 2, .end = 13 };
    EXPECT_EQ(noteDeleteImageBlock(text, block), (NoteEditResult { QStringLiteral("a\nb"), at(2) }));
    EXPECT_EQ(noteReplaceImageLine(text, block, QStringLiteral("![y](q.png)")),
        (NoteEditResult { QStringLiteral("a\n![y](q.png)\nb"), at(13) }));
    EXPECT_EQ(noteReplaceImageLine(text, block, QStringLiteral("Z"), 99).text, QStringLiteral("a\nZ"));
    const NoteImageBlock atEnd { .start = 2, .end = 13 };
    EXPECT_EQ(noteDeleteImageBlock(QStringLiteral("a\n![x](p.png)"), atEnd).text, QStringLiteral("a\n"));
}

TEST(NoteEditOperationsTest, MergeKeepsBothChangesUnlessTheyOverlap)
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
        { "typing before an appended photo", QStringLiteral("# T\nbody"), QStringLiteral("# T\nX body"),
            QStringLiteral("# T\nbody\n\n![p](p)"), QStringLiteral("# T\nX body\n\n![p](p)") },
        { "a new title above the typing", QStringLiteral("# Old\nbody"), QStringLiteral("# Old\nbody!"),
            QStringLiteral("# New\nbody"), QStringLiteral("# New\nbody!") },
        { "both at the end: the typing first", QStringLiteral("abc"), QStringLiteral("abcX"), QStringLiteral("abc\nP"),
            QStringLiteral("abcX\nP") },
        { "overlapping changes keep the typing", QStringLiteral("abcdef"), QStringLiteral("abXYef"),
            QStringLiteral("aZZZZf"), QStringLiteral("abXYef") },
        { "the same change once", QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("abc"),
            QStringLiteral("abc") },
        { "surrogate pairs stay whole", QStringLiteral("😀"), QStringLiteral("😀x"), QStringLiteral("y😀"),
            QStringLiteral("y😀x") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(noteMergeTexts(c.base, c.local, c.remote), c.expected) << c.name;
    }
}

} // namespace
