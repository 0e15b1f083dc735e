// The note dialect on odd text: a lone surrogate anywhere, scans that stay linear on long runs of
// unfinished forms, image sources that must read back as written, and a seeded random check that
// rewriting image lines keeps every card, image line and source.
#include "features/notes/domain/note_display_map.h"
#include "features/notes/domain/note_edit_operations.h"
#include "features/notes/domain/note_image_style.h"
#include "features/notes/domain/note_markdown_dialect.h"
#include "features/notes/domain/note_marker_body.h"
#include "features/notes/domain/note_preview_nodes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestrine;

namespace {

const QChar kLoneHigh(0xD83D);
const QChar kLoneLow(0xDE00);

// Texts with one bad code unit before, inside or after the forms.
QStringList noteWithLoneSurrogates(const QString& text)
{
    return { QString(kLoneHigh) + text, text + kLoneLow, QString(kLoneLow) + QStringLiteral("\n") + text + kLoneHigh,
        text + QStringLiteral("\nx") + kLoneHigh + QStringLiteral("y") };
}

TEST(NoteDialectScanTest, CardsAndImageLinesSurviveALoneSurrogate)
{
    const QString note = QStringLiteral("# T\n\n:::card translation\n\nHallo\n:::\n\n![图片](photo.png)\n");
    for (const QString& text : noteWithLoneSurrogates(note)) {
        const std::vector<NoteCardBlock> cards = parseNoteCardBlocks(text);
        ASSERT_EQ(cards.size(), 1u) << text.toStdString();
        EXPECT_EQ(cards[0].kind, QStringLiteral("translation"));
        EXPECT_EQ(cards[0].body, QStringLiteral("Hallo"));
        const std::vector<NoteImageBlock> images = parseNoteImageBlocks(text);
        ASSERT_EQ(images.size(), 1u) << text.toStdString();
        EXPECT_EQ(images[0].src, QStringLiteral("photo.png"));

        // What the preview and the card delete build on.
        const std::vector<NotePreviewPiece> pieces = notePreviewPieces(text);
        EXPECT_EQ(std::count_if(pieces.begin(), pieces.end(),
                      [](const NotePreviewPiece& piece) { return piece.kind != NotePreviewPiece::Kind::Segment; }),
            2);
        const std::optional<NoteEditResult> deleted = noteDeleteCardBlock(text, 0);
        ASSERT_TRUE(deleted);
        EXPECT_FALSE(deleted->text.contains(QStringLiteral(":::card")));
    }
    // A bad code unit inside the source or the alternative text is just a character of it.
    const QString odd = QStringLiteral("![a") + kLoneLow + QStringLiteral("](p") + kLoneHigh + QStringLiteral(".png)");
    const std::vector<NoteImageBlock> images = parseNoteImageBlocks(odd);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].src, QStringLiteral("p") + kLoneHigh + QStringLiteral(".png"));
}

// Long runs of forms that never finish. Each scan must read the text a fixed number of times; a scan
// that goes back to the end of the text from every start would not finish these in the test's time.
TEST(NoteDialectScanTest, UnfinishedFormsAreScannedInOnePass)
{
    constexpr int kRepeats = 400000;
    EXPECT_TRUE(parseNoteImageBlocks(QStringLiteral("![a\n").repeated(kRepeats)).empty());
    EXPECT_TRUE(parseNoteImageBlocks(QStringLiteral("![a](b \"c\n").repeated(kRepeats)).empty());
    EXPECT_TRUE(parseNoteImageBlocks(QStringLiteral("![a\n") + QStringLiteral("](x>").repeated(kRepeats)).empty());
    EXPECT_TRUE(parseNoteCardBlocks(QStringLiteral(":::card a b\n").repeated(kRepeats)).empty());
    EXPECT_TRUE(parseNoteCardBlocks(QStringLiteral(":::card ") + QStringLiteral(" ").repeated(kRepeats)).empty());

    for (const QString& piece : { QStringLiteral("["), QStringLiteral("[a](#vx-learning-"),
             QStringLiteral("[a](#vx-learning-marker-1"), QStringLiteral("[[a](#vx-annotation-") }) {
        const QString text = piece.repeated(kRepeats / int(piece.size()) + 1);
        const NoteDisplayMap map = NoteDisplayMap::build(text);
        EXPECT_EQ(map.displayText(), text) << piece.toStdString();
        EXPECT_EQ(noteMarkerBodyRuns(text).size(), 1u) << piece.toStdString();
    }
    // Many "[" before one far "]" whose target is long: each start shares the same label end.
    const QString shared = QStringLiteral("[").repeated(kRepeats) + QStringLiteral("](#vx-learning-marker-")
        + QStringLiteral("1").repeated(kRepeats);
    EXPECT_EQ(NoteDisplayMap::build(shared).displayText(), shared);
    // Many markers with no blank line after them: each one's block runs to the text's end.
    const QString markers = QStringLiteral("[m](#vx-learning-marker-1) ").repeated(kRepeats / 20);
    EXPECT_FALSE(noteMarkerBodyRuns(markers).empty());
}

struct SourceCase {
    const char* line;
    const char* src;
};

TEST(NoteDialectScanTest, ASourceIsWrittenSoThatItReadsBackTheSame)
{
    const SourceCase cases[] = {
        { "![x](😀>> )", "😀>" },
        { "![x](<<a>)", "<a" },
        { "![x](<a\"b\">)", "a\"b\"" },
        { "![x](x>y>)", "x>y" },
        { "![x](a\"b\"c)", "a\"b\"c" },
        { "![x](<a>b>>)", "a>b>" },
        { "![x](<>>)", ">" },
        { "![x](<<)", "<" },
        { "![x](photo.png)", "photo.png" },
    };
    const NoteImageStyle styles[] = { kDefaultNoteImageStyle,
        NoteImageStyle().copyWith({ .shape = NoteImageShape::Circle, .widthFactor = 0.5 }) };
    for (const SourceCase& c : cases) {
        const std::vector<NoteImageBlock> blocks = parseNoteImageBlocks(QString::fromUtf8(c.line));
        ASSERT_EQ(blocks.size(), 1u) << c.line;
        EXPECT_EQ(blocks[0].src, QString::fromUtf8(c.src)) << c.line;
        for (const NoteImageStyle& style : styles) {
            const QString written = blocks[0].toMarkdown(style);
            const std::vector<NoteImageBlock> again = parseNoteImageBlocks(written);
            ASSERT_EQ(again.size(), 1u) << c.line << " written as " << written.toStdString();
            EXPECT_EQ(again[0].src, blocks[0].src) << written.toStdString();
            EXPECT_EQ(again[0].alt, blocks[0].alt) << written.toStdString();
            EXPECT_EQ(again[0].style, style) << written.toStdString();
        }
    }
    // A source that needs no brackets is written as before.
    EXPECT_EQ(parseNoteImageBlocks(QStringLiteral("![a](<b.png>)"))[0].toMarkdown(kDefaultNoteImageStyle),
        QStringLiteral("![a](b.png)"));
}

// A small seeded generator, the same on every machine.
class NoteTextGenerator final {
public:
    explicit NoteTextGenerator(quint32 seed)
        : _seed(seed)
    {
    }
    int below(int bound)
    {
        _seed = _seed * 1664525u + 1013904223u;
        return int((_seed >> 8) % quint32(bound));
    }
    QString note()
    {
        static const QStringList pieces = { QStringLiteral("\n"), QStringLiteral("\n"), QStringLiteral("\n\n"),
            QStringLiteral("\r\n"), QStringLiteral(":::card translation\n"), QStringLiteral(":::card vocabulary\n\n"),
            QStringLiteral(":::card x y\n"), QStringLiteral(":::"), QStringLiteral(":::\n"), QStringLiteral("!["),
            QStringLiteral("]("), QStringLiteral("](<"), QStringLiteral("![图片](photo.png)"),
            QStringLiteral("\n![图片](photo.png)\n"), QStringLiteral("\n![😀](<a😀>> \"shape=circle\")\n"),
            QStringLiteral("\n![x](<<y>)\n"), QStringLiteral("\n![$5](p$10.png)\n"), QStringLiteral("  ![a](<b c>)"),
            QStringLiteral("![x](😀>> )"), QStringLiteral(">"), QStringLiteral("<"), QStringLiteral(")"),
            QStringLiteral("\""), QStringLiteral(" \"shape=rounded;r=8\""), QStringLiteral(" "), QStringLiteral("\t"),
            QStringLiteral("$5 and $10"), QStringLiteral("$x$"), QStringLiteral("```\n"), QStringLiteral("~~~"),
            QStringLiteral("word"), QStringLiteral("😀"), QString(kLoneHigh), QString(kLoneLow), QStringLiteral("["),
            QStringLiteral("]"), QStringLiteral("(#vx-learning-main)"), QStringLiteral("\u2028") };
        QString text;
        for (int i = below(40); i > 0; --i) {
            text += pieces[below(int(pieces.size()))];
        }
        return text;
    }
    NoteImageStyle style()
    {
        NoteImageStyle style;
        style.shape = noteImageShapes()[below(int(noteImageShapes().size()))];
        style.radius = below(65);
        style.widthFactor = below(3) == 0 ? 1.0 : 0.3 + 0.05 * below(14);
        if (below(3) == 0) {
            style.crop = NoteImageCrop { 0.1, 0.2, 0.9, 0.8 };
        }
        // What reading the written style gives back.
        return NoteImageStyle::parse(style.encode());
    }

private:
    quint32 _seed;
};

bool noteRangesOverlap(int start, int end, int otherStart, int otherEnd)
{
    return start < otherEnd && otherStart < end;
}

TEST(NoteDialectScanTest, RewritingImageLinesKeepsCardsImagesAndSources)
{
    NoteTextGenerator generator(20240613);
    int rewritten = 0;
    for (int round = 0; round < 10000; ++round) {
        const QString text = generator.note();
        const std::vector<NoteCardBlock> cards = parseNoteCardBlocks(text);
        const std::vector<NoteImageBlock> images = parseNoteImageBlocks(text);
        // The preview's image blocks are the ones the learner can restyle.
        for (const NotePreviewPiece& piece : notePreviewPieces(text)) {
            if (piece.kind != NotePreviewPiece::Kind::Image) {
                continue;
            }
            const NoteImageBlock& block = piece.image;
            const NoteImageStyle style = generator.style();
            const QString line = block.toMarkdown(style);
            const QString after = noteReplaceImageLine(text, block, line).text;
            const int shift = int(line.size()) - (block.end - block.start);
            const auto moved = [&](int position) { return position >= block.end ? position + shift : position; };
            ++rewritten;
            // The line's blanks, the space around its source and its old title are replaced by design;
            // when they held a line break (a fence line or a card's edge may stand there), or a card
            // shares text with the line, the forms around it may read differently afterwards.
            const int altStart = int(text.indexOf(QLatin1String("!["), block.start)) + 2;
            const int sourceStart = int(text.indexOf(block.src, altStart + int(block.alt.size()) + 2));
            const QString replaced = text.mid(block.start, altStart - block.start)
                + text.mid(altStart + int(block.alt.size()), sourceStart - altStart - int(block.alt.size()))
                + text.mid(sourceStart + int(block.src.size()), block.end - sourceStart - int(block.src.size()));
            const bool cardOnLine = std::any_of(cards.begin(), cards.end(), [&](const NoteCardBlock& card) {
                return noteRangesOverlap(card.start, card.end, block.start, block.end);
            });
            const bool checkAround = !cardOnLine && !replaced.contains(QLatin1Char('\n'))
                && !replaced.contains(QLatin1Char('\r')) && !replaced.contains(QChar(0x2028))
                && !replaced.contains(QChar(0x2029));

            // The rewritten line reads back with its alternative text, its source and the new style.
            const std::vector<NoteImageBlock> imagesAfter = parseNoteImageBlocks(after);
            const auto same = std::find_if(imagesAfter.begin(), imagesAfter.end(),
                [&](const NoteImageBlock& other) { return other.start == block.start; });
            ASSERT_NE(same, imagesAfter.end()) << text.toStdString() << "\n=> " << after.toStdString();
            EXPECT_EQ(same->src, block.src) << after.toStdString();
            EXPECT_EQ(same->alt, block.alt) << after.toStdString();
            EXPECT_EQ(same->style, style) << after.toStdString();
            EXPECT_EQ(same->end, block.start + int(line.size())) << after.toStdString();

            if (!checkAround) {
                continue;
            }
            // Every other image line and every card is still there.
            for (const NoteImageBlock& other : images) {
                if (noteRangesOverlap(other.start, other.end, block.start, block.end)) {
                    continue;
                }
                const bool kept = std::any_of(imagesAfter.begin(), imagesAfter.end(), [&](const NoteImageBlock& now) {
                    return now.start == moved(other.start) && now.src == other.src && now.alt == other.alt
                        && now.style == other.style;
                });
                EXPECT_TRUE(kept) << text.toStdString() << "\n=> " << after.toStdString();
            }
            const std::vector<NoteCardBlock> cardsAfter = parseNoteCardBlocks(after);
            for (const NoteCardBlock& card : cards) {
                const bool kept = std::any_of(cardsAfter.begin(), cardsAfter.end(), [&](const NoteCardBlock& now) {
                    return now.start == moved(card.start) && now.kind == card.kind && now.body == card.body;
                });
                EXPECT_TRUE(kept) << text.toStdString() << "\n=> " << after.toStdString();
            }
        }
    }
    // The generator makes enough restyled lines for the check to mean something.
    EXPECT_GT(rewritten, 1000);
}

} // namespace
