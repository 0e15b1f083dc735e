// The note dialect: title line, card blocks, vocabulary bodies and anchors.
#include "features/notes/domain/note_markdown_dialect.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// A row that expects "note-1" states that no heading was accepted, because "note-1" is the
// fallback passed to noteTitleOf for all rows.
struct TitleCase {
    const char* text;
    const char* title;
};

// A title needs "# " at the start of the first line once that line is trimmed. In "   # Spaced
// title  " the outer spaces go and the two inner ones stay; "#Heading" lacks the space and gets
// the fallback.
TEST(NoteMarkdownDialectTest, TitleLine)
{
    const TitleCase cases[] = {
        { "# Hello world\nbody", "Hello world" },
        { "   # Spaced  title  \nbody", "Spaced  title" },
        { "#    \nbody", "note-1" }, // "#" after trimming: no title
        { "#Heading", "note-1" },
        { "Plain first line", "note-1" },
        { "", "note-1" },
        { "# Only line", "Only line" },
        { "---encrypted---\nabc", "note-1" },
    };
    for (const TitleCase& c : cases) {
        EXPECT_EQ(noteTitleOf(QString::fromUtf8(c.text), QStringLiteral("note-1")), QString::fromUtf8(c.title))
            << c.text;
    }
}

struct CardCase {
    const char* name;
    const char* text;
    // Expected kind, body, start and end of each block, in text order; an empty list means that
    // nothing parses as a card. The end is exclusive: ":::card translation\nHallo\n:::" counts 19
    // + 1 + 5 + 1 + 3 = 29.
    std::vector<NoteCardBlock> blocks;
};

TEST(NoteMarkdownDialectTest, CardBlocks)
{
    // A line feed before ":::card" is part of the block, so a card after "Intro" starts at 5, not
    // 6, and the second of two adjacent cards starts at 15, exactly where the first ends. A
    // carriage return also opens a line but stays outside: after "a\r" the start is 2. The first
    // ":::" after the opening closes the card even inside a line, and the line feed after the
    // closing is left to the text that follows.
    const CardCase cases[] = {
        { "at the start", ":::card translation\nHallo\n:::", { { "translation", "Hallo", 0, 29 } } },
        { "line break belongs to the block", "Intro\n:::card vocabulary\n\n- **a**\n:::\nAfter",
            { { "vocabulary", "- **a**", 5, 37 } } },
        { "not at a line start", "Intro :::card translation\nx\n:::", {} },
        { "word after the kind", ":::card vocabulary extra\nx\n:::", {} },
        { "no closing", ":::card translation\nbody without end", {} },
        { "kind on the next line", ":::card\nanalysis\nbody\n:::", { { "analysis", "body", 0, 25 } } },
        { "closes in the middle of a line", ":::card x\nab:::cd\n:::", { { "x", "ab", 0, 15 } } },
        { "two adjacent blocks",
            ":::card a\n1\n:::\n:::card b\n2\n:::", { { "a", "1", 0, 15 }, { "b", "2", 15, 31 } } },
        { "blank opening lines and trimmed body", ":::card t\n\n\n  body  \n\n:::", { { "t", "body", 0, 25 } } },
        { "kind is ASCII word characters only", ":::card 词\nx\n:::", {} },
        { "after a carriage return", "a\r:::card t\nx\n:::", { { "t", "x", 2, 17 } } },
    };
    for (const CardCase& c : cases) {
        const std::vector<NoteCardBlock> blocks = parseNoteCardBlocks(QString::fromUtf8(c.text));
        // Must stop the test on a mismatch, since the loop below indexes both lists by the parsed
        // count.
        ASSERT_EQ(blocks.size(), c.blocks.size()) << c.name;
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i], c.blocks[i]) << c.name << " #" << i << " got " << blocks[i].kind.toStdString() << " "
                                              << blocks[i].start << ".." << blocks[i].end;
        }
    }
}

// Kinds compare by exact case, and a word that is not recognised falls back to the analysis title,
// as "Translation" with a capital shows.
TEST(NoteMarkdownDialectTest, CardKindsAndTitles)
{
    EXPECT_EQ(noteCardTitle(noteCardKindOf(QStringLiteral("translation"))), QStringLiteral("AI 翻译"));
    EXPECT_EQ(noteCardTitle(noteCardKindOf(QStringLiteral("vocabulary"))), QStringLiteral("词库识别"));
    EXPECT_EQ(noteCardTitle(noteCardKindOf(QStringLiteral("analysis"))), QStringLiteral("AI 解析"));
    EXPECT_EQ(noteCardTitle(noteCardKindOf(QStringLiteral("Translation"))), QStringLiteral("AI 解析"));
}

TEST(NoteMarkdownDialectTest, VocabularyBody)
{
    // Header lines lose their ">" and are split at "/", with each chunk trimmed. The "/" that ends
    // the first line leaves an empty piece, which is dropped, so two header lines give three
    // chunks.
    const NoteVocabularyBody full = parseNoteVocabularyBody(
        QStringLiteral("> take off / look up  /\n>   put on\n\n- **take** /teɪk/ — 拿\n  - **look**"));
    EXPECT_EQ(full.chunks, (QStringList { "take off", "look up", "put on" }));
    // List lines are kept as written: the nested item keeps its two leading spaces, from which its
    // depth can still be read.
    EXPECT_EQ(full.listLines, (QStringList { "- **take** /teɪk/ — 拿", "  - **look**" }));
    EXPECT_TRUE(full.hasList());

    const NoteVocabularyBody onlyList = parseNoteVocabularyBody(QStringLiteral("- **a**\n- **b**"));
    EXPECT_TRUE(onlyList.chunks.isEmpty());
    EXPECT_EQ(onlyList.listLines.size(), 2);

    const NoteVocabularyBody onlyHeader = parseNoteVocabularyBody(QStringLiteral("> a / b"));
    EXPECT_EQ(onlyHeader.chunks, (QStringList { "a", "b" }));
    EXPECT_FALSE(onlyHeader.hasList());

    // "-x" is no list line; "- " alone starts the list.
    const NoteVocabularyBody dashWord = parseNoteVocabularyBody(QStringLiteral("-x / y\n- \n"));
    // A header line needs no ">" to give chunks, so "-x / y" is split like the others.
    EXPECT_EQ(dashWord.chunks, (QStringList { "-x", "y" }));
    // From the first list line on, lines are taken raw, blank ones included: the "" is what
    // follows the final line feed.
    EXPECT_EQ(dashWord.listLines, (QStringList { "- ", "" }));
    EXPECT_TRUE(dashWord.hasList());
}

TEST(NoteMarkdownDialectTest, MarkerTypes)
{
    EXPECT_EQ(noteMarkerTypeFromKey(QStringLiteral("vocabulary")), NoteMarkerType::Vocabulary);
    EXPECT_EQ(noteMarkerTypeFromKey(QStringLiteral("main")), NoteMarkerType::Main);
    EXPECT_EQ(noteMarkerTypeFromKey(QStringLiteral("clause")), NoteMarkerType::Clause);
    EXPECT_EQ(noteMarkerTypeFromKey(QStringLiteral("phrase")), NoteMarkerType::Phrase);
    // Keys that begin with "marker" all count as Marker, whatever follows, while the other types
    // need the whole word in lower case.
    EXPECT_EQ(noteMarkerTypeFromKey(QStringLiteral("markerx")), NoteMarkerType::Marker);
    EXPECT_EQ(noteMarkerTypeFromKey(QStringLiteral("Main")), std::nullopt);
    EXPECT_EQ(noteMarkerTypeFromKey(QStringLiteral("other")), std::nullopt);
}

// Each anchor is read at the offset of its own "[", so the offsets are searched for in the text
// and not written as numbers, apart from the first.
TEST(NoteMarkdownDialectTest, Anchors)
{
    const QString text = QStringLiteral("[We](#vx-learning-marker-3) read it.\n\nNext [a[b\nc](#vx-learning-main) "
                                        "[x](#vx-learning-marker-y) [n](#vx-annotation-42) [plain](#other) "
                                        "[big](#vx-learning-marker-99999999999999999999999)");
    const std::optional<NoteAnchor> marker = parseNoteAnchorAt(text, 0);
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->kind, NoteAnchor::Kind::LearningMarker);
    EXPECT_EQ(marker->label, QStringLiteral("We"));
    EXPECT_EQ(marker->markerNumber, 3);
    // The end lies just past the ")": 4 for "[We]" and 23 for the bracketed target make 27.
    EXPECT_EQ(marker->end, 27);
    // The block of a marker runs from its link to the next blank line, here the text " read it.".
    EXPECT_EQ(marker->blockEnd, text.indexOf(QStringLiteral("\n\n")));

    const int span = int(text.indexOf(QStringLiteral("[a[b")));
    // The first "[" begins no anchor: its label would hold "[b…", which is allowed, so it does.
    const std::optional<NoteAnchor> spanAnchor = parseNoteAnchorAt(text, span);
    ASSERT_TRUE(spanAnchor);
    EXPECT_EQ(spanAnchor->kind, NoteAnchor::Kind::LearningSpan);
    EXPECT_EQ(spanAnchor->label, QStringLiteral("a[b\nc"));
    // The key is what follows "#vx-learning-" in the target, up to the ")".
    EXPECT_EQ(spanAnchor->key, QStringLiteral("main"));

    const std::optional<NoteAnchor> markerSpan = parseNoteAnchorAt(text, int(text.indexOf(QStringLiteral("[x]"))));
    ASSERT_TRUE(markerSpan);
    // "marker-y" has no digits after "marker-", so the link is a span whose key is "marker-y", and
    // that key still maps to the Marker type below.
    EXPECT_EQ(markerSpan->kind, NoteAnchor::Kind::LearningSpan);
    EXPECT_EQ(markerSpan->key, QStringLiteral("marker-y"));
    EXPECT_EQ(noteMarkerTypeFromKey(markerSpan->key), NoteMarkerType::Marker);

    const std::optional<NoteAnchor> annotation = parseNoteAnchorAt(text, int(text.indexOf(QStringLiteral("[n]"))));
    ASSERT_TRUE(annotation);
    EXPECT_EQ(annotation->kind, NoteAnchor::Kind::Annotation);
    EXPECT_EQ(annotation->label, QStringLiteral("n"));

    // A well-formed link is no anchor unless its target starts with one of the dialect's prefixes.
    EXPECT_FALSE(parseNoteAnchorAt(text, int(text.indexOf(QStringLiteral("[plain]")))));
    EXPECT_FALSE(parseNoteAnchorAt(text, 1)); // not a "["

    const std::optional<NoteAnchor> big = parseNoteAnchorAt(text, int(text.indexOf(QStringLiteral("[big]"))));
    ASSERT_TRUE(big);
    // The digits exceed even a 64-bit integer; the link remains an anchor, with 0 as its number.
    EXPECT_EQ(big->markerNumber, 0);
    EXPECT_EQ(big->blockEnd, text.size()); // no blank line after it

    // A marker link at the very end has an empty block.
    const QString atEnd = QStringLiteral("x [m](#vx-learning-marker-1)");
    const std::optional<NoteAnchor> last = parseNoteAnchorAt(atEnd, 2);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->end, atEnd.size());
    EXPECT_EQ(last->blockEnd, atEnd.size());
}

} // namespace

// Checks the parser against regular expressions on generated texts: both must agree on whether an
// anchor starts at each "[", and on its kind, label and end. The order of the expressions matters,
// because "[a](#vx-learning-marker-12)" fits the first two and has to count as the first. Their
// indexes 0, 1 and 2 must also equal the values of NoteAnchor::Kind, which the comparison below
// relies on.
TEST(NoteMarkdownDialectTest, AnchorsReadAsTheirExpressionsMatch)
{
    // The three anchor expressions, tried in their order at every "[" of texts made of pieces that
    // make and break anchors as they meet.
    const QRegularExpression expressions[] = {
        QRegularExpression(QStringLiteral("\\[([^\\]]+)\\]\\(#vx-learning-marker-([0-9]+)\\)")),
        QRegularExpression(QStringLiteral("\\[([^\\]]+)\\]\\(#vx-learning-([^)]+)\\)")),
        QRegularExpression(QStringLiteral("\\[([^\\]]+)\\]\\(#vx-annotation-[^)]+\\)")),
    };
    const QStringList pieces = { QStringLiteral("["), QStringLiteral("]"), QStringLiteral("("), QStringLiteral(")"),
        QStringLiteral("(#vx-learning-"), QStringLiteral("(#vx-learning-marker-"), QStringLiteral("(#vx-annotation-"),
        QStringLiteral("main"), QStringLiteral("12"), QStringLiteral("\n"), QStringLiteral("😀"), QStringLiteral("a") };
    // A fixed seed gives the same texts on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition.
    quint32 seed = 77;
    const auto next = [&seed](int bound) {
        seed = seed * 1664525u + 1013904223u;
        // Drops the low 8 bits, which repeat with short periods in a generator of this form. The
        // result lies in 0 to bound - 1, so bound must be above 0.
        return int((seed >> 8) % quint32(bound));
    };
    for (int round = 0; round < 300; ++round) {
        QString text;
        // Joins 0 to 15 pieces; an empty text has no "[" and passes straight through.
        for (int i = next(16); i > 0; --i) {
            text += pieces[next(int(pieces.size()))];
        }
        // Steps to the next "[" even after a match, since a label may itself hold one:
        // "[[a](#vx-learning-main)" has an anchor at both 0 and 1.
        for (qsizetype open = text.indexOf(QLatin1Char('[')); open >= 0;
             open = text.indexOf(QLatin1Char('['), open + 1)) {
            // Starts at -1 so that a miss which leaves it unset fails the check against open
            // below.
            int readEnd = -1;
            const std::optional<NoteAnchor> anchor = parseNoteAnchorAt(text, int(open), &readEnd);
            int kind = -1;
            QRegularExpressionMatch match;
            // Stops at the first expression that fits, which also keeps `match` on that hit for
            // the comparisons below.
            for (int i = 0; i < 3 && kind < 0; ++i) {
                // Anchored at the offset: without this option the expression would search on and
                // report an anchor that starts at a later "[".
                match = expressions[i].match(
                    text, open, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
                kind = match.hasMatch() ? i : -1;
            }
            ASSERT_EQ(anchor.has_value(), kind >= 0) << text.toStdString() << " at " << open;
            if (!anchor) {
                // What follows the characters that decided the miss cannot make an anchor there.
                ASSERT_GT(readEnd, open) << text.toStdString();
                // Only a miss decided within the text is extended. With a larger readEnd, left()
                // would return the whole text, and nothing shows that more characters could not
                // complete the anchor.
                if (readEnd <= text.size()) {
                    for (const QString& piece : pieces) {
                        EXPECT_FALSE(parseNoteAnchorAt(text.left(readEnd) + piece, int(open)))
                            << text.toStdString() << " at " << open << " then " << piece.toStdString();
                    }
                }
                continue;
            }
            EXPECT_EQ(int(anchor->kind), kind) << text.toStdString();
            EXPECT_EQ(anchor->label, match.captured(1)) << text.toStdString();
            EXPECT_EQ(anchor->end, match.capturedEnd(0)) << text.toStdString();
            // Only the second expression captures a key: its group 2 is all that stands between
            // "#vx-learning-" and ")".
            if (kind == 1) {
                EXPECT_EQ(anchor->key, match.captured(2)) << text.toStdString();
            }
        }
    }
}

// Checked by hand because QRegularExpression by default refuses a subject that is not valid
// UTF-16, so the comparison above would have no match to offer. The pieces there hold the emoji
// only as a whole pair.
TEST(NoteMarkdownDialectTest, AnAnchorStaysAnAnchorBeforeALoneSurrogate)
{
    // A lone surrogate later in the text (a pasted half of a pair) must not hide the anchors before it.
    const QString text = QStringLiteral("[a](#vx-learning-main) tail ") + QChar(0xD83D) + QStringLiteral(" end");
    const std::optional<NoteAnchor> anchor = parseNoteAnchorAt(text, 0);
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->kind, NoteAnchor::Kind::LearningSpan);
    // "[a]" is 3 long and "(#vx-learning-main)" is 19, which gives 22.
    EXPECT_EQ(anchor->end, 22);
}
