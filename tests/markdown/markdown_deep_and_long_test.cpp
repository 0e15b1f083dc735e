// Texts from outside that nest deep or list long: a nest of quotes or lists a few kilobytes long is
// built to a bounded depth and painted with all its text, and a list of any length keeps every item
// in its list with its own marker.
#include "markdown/markdown_fixture.h"

#include <QRegularExpression>
#include <QTextFrame>
#include <QTextList>

#include <gtest/gtest.h>

#include <malloc.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

struct NestCase {
    const char* name;
    QString markdown;
};

// How many frames hold the block, the document's own not counted.
int frameDepth(const QTextBlock& block)
{
    QTextCursor cursor(block);
    int depth = 0;
    for (QTextFrame* frame = cursor.currentFrame(); frame && frame->parentFrame(); frame = frame->parentFrame()) {
        ++depth;
    }
    return depth;
}

TEST(MarkdownDeepNests, ANestOfTwentyKilobytesIsBuiltToTheBoundAndPainted)
{
    const NestCase cases[] = {
        { "quotes", QStringLiteral("> ").repeated(10000) + QStringLiteral("deep") },
        { "lists in quotes", QStringLiteral("- > ").repeated(5000) + QStringLiteral("deep") },
        { "quotes in lists", QStringLiteral("> 1. ").repeated(4000) + QStringLiteral("deep") },
        { "lists", QStringLiteral("- ").repeated(10000) + QStringLiteral("deep") },
    };
    for (const NestCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        MarkdownRenderer().renderDocument(document, c.markdown);
        int deepestFrame = 0;
        int deepestIndent = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            deepestFrame = std::max(deepestFrame, frameDepth(block));
            deepestIndent = std::max(deepestIndent, block.blockFormat().indent());
            if (const QTextList* list = block.textList()) {
                deepestIndent = std::max(deepestIndent, list->format().indent());
            }
        }
        // Checked before any layout: Qt lays nested frames out recursively.
        ASSERT_LE(deepestFrame, kMarkdownMaxNesting);
        ASSERT_LE(deepestIndent, kMarkdownMaxNesting);
        EXPECT_TRUE(document.toPlainText().trimmed().endsWith(QStringLiteral("deep")));
        paintDocument(document, 400);
        paintDocument(document, 90);
    }
}

TEST(MarkdownDeepNests, LevelsBelowTheBoundKeepTheirTextAtTheDeepestLevel)
{
    const QString markdown = QStringLiteral("> ").repeated(kMarkdownMaxNesting + 3) + QStringLiteral("a\n")
        + QStringLiteral("> ").repeated(kMarkdownMaxNesting + 3) + QStringLiteral("\n")
        + QStringLiteral("> ").repeated(kMarkdownMaxNesting + 1) + QStringLiteral("b\n\nafter");
    QTextDocument document;
    MarkdownRenderer().renderDocument(document, markdown);
    QStringList deepest;
    int depthOfAfter = -1;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (frameDepth(block) == kMarkdownMaxNesting && !block.text().isEmpty()) {
            deepest << block.text();
        }
        if (block.text() == QStringLiteral("after")) {
            depthOfAfter = frameDepth(block);
        }
    }
    EXPECT_EQ(deepest, QStringList({ QStringLiteral("a"), QStringLiteral("b") }));
    EXPECT_EQ(depthOfAfter, 0);
}

// The bytes the heap holds now (glibc's count; under AddressSanitizer, whose heap it does not see,
// about none).
qint64 heapHeld()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

TEST(MarkdownDeepNests, LevelsPastTheBoundHoldNoMoreThanTheirText)
{
    // md4c itself holds up to 47 bytes for each byte of such a nest while it reads it; the levels
    // within the bound hold their frames (about a megabyte). Each level past the bound held a
    // container of its own, and each quote a text format: 556 bytes for each byte of a line of ">"
    // (a gigabyte for 2 Mi of them), 121 to 243 for lists.
    constexpr qint64 kHeldPerByte = 80;
    constexpr qint64 kHeldBase = qint64(2) << 20;
    const NestCase cases[] = {
        { "quotes", QStringLiteral(">").repeated(10000) },
        { "lists", QStringLiteral("- ").repeated(40000) },
        { "numbered lists", QStringLiteral("1. ").repeated(30000) },
        { "lists in quotes", QStringLiteral("> - ").repeated(8000) },
    };
    for (const NestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture at the deepest level is read while every level around it is held.
        const QString markdown = c.markdown + QStringLiteral("![deep](x.png)");
        qint64 deepest = -1;
        MarkdownOptions options;
        options.images = [&deepest](const MarkdownImageRequest&) {
            deepest = heapHeld();
            return MarkdownImage::message(QStringLiteral("deep"));
        };
        QTextDocument document;
        const qint64 before = heapHeld();
        MarkdownRenderer(options).renderDocument(document, markdown);
        ASSERT_GE(deepest, 0);
        const qint64 bytes = markdown.toUtf8().size();
        EXPECT_LE(deepest - before, kHeldPerByte * bytes + kHeldBase)
            << (deepest - before) / bytes << " bytes held for each byte of " << bytes;
        EXPECT_TRUE(document.toPlainText().trimmed().endsWith(QStringLiteral("deep")));
    }
}

// The most child frames any frame of the document holds.
qsizetype widestFrame(QTextFrame* frame)
{
    qsizetype widest = frame->childFrames().size();
    for (QTextFrame* child : frame->childFrames()) {
        widest = std::max(widest, widestFrame(child));
    }
    return widest;
}

TEST(MarkdownManyBlocks, FramesSideBySideStayWithinTheirBoundAndKeepTheirText)
{
    // Qt finds a new frame's place among its parent's frames one by one: 16 000 code blocks side by
    // side took 18 s to build, 16 000 tables 46 s.
    struct ManyCase {
        const char* name;
        QString piece; // %1: the piece's number
        QString shown; // %1: what of it the document shows
    };
    const ManyCase cases[] = {
        { "code blocks", QStringLiteral("```\ncode%1\n```\n\n"), QStringLiteral("code%1") },
        { "quotes", QStringLiteral("> quoted%1\n\npara%1\n\n"), QStringLiteral("quoted%1") },
        { "tables", QStringLiteral("| h |\n|---|\n| cell%1 |\n\n"), QString() },
        { "tables with a link", QStringLiteral("| h |\n|---|\n| [cell%1](https://example.com) |\n\n"),
            QStringLiteral("cell%1") },
        { "code in a quote", QStringLiteral("> ```\n> code%1\n> ```\n>\n"), QStringLiteral("code%1") },
    };
    constexpr int kPieces = kMarkdownMaxFramesSideBySide + 100;
    for (const ManyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString markdown;
        for (int i = 0; i < kPieces; ++i) {
            markdown += c.piece.arg(i);
        }
        QTextDocument document;
        MarkdownRenderer().renderDocument(document, markdown + QStringLiteral("after"));
        EXPECT_LE(widestFrame(document.rootFrame()), kMarkdownMaxFramesSideBySide);
        const QString text = document.toPlainText();
        if (!c.shown.isEmpty()) {
            EXPECT_TRUE(text.contains(c.shown.arg(0))) << "the first";
            EXPECT_TRUE(text.contains(c.shown.arg(kPieces - 1))) << "the last";
        }
        EXPECT_TRUE(text.trimmed().endsWith(QStringLiteral("after")));
        paintDocument(document, 400);
    }
}

// The marker each item block shows: its list's, or the one the renderer wrote as text.
QString shownMarker(const QTextBlock& block)
{
    if (const QTextList* list = block.textList()) {
        return list->format().style() == QTextListFormat::ListDecimal ? list->itemText(block) : QStringLiteral("•");
    }
    static const QRegularExpression kWritten(QStringLiteral("^(\\d+\\.|\\x{2022})"));
    return kWritten.match(block.text()).captured(1);
}

TEST(MarkdownLongLists, EveryItemOfALongListShowsItsOwnMarker)
{
    struct ListCase {
        const char* name;
        QString item; // %1: the item's number
        QString marker;
    };
    const ListCase cases[] = {
        { "bullets", QStringLiteral("- word %1\n"), QStringLiteral("•") },
        { "numbers", QStringLiteral("%1. word %1\n"), QStringLiteral("%1.") },
        { "tasks", QStringLiteral("- [x] word %1\n"), QStringLiteral("•") },
    };
    constexpr int kItems = 1500;
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString markdown;
        for (int i = 1; i <= kItems; ++i) {
            markdown += c.item.arg(i);
        }
        markdown += QStringLiteral("\nafter\n");
        QTextDocument document;
        MarkdownRenderer().renderDocument(document, markdown);
        int item = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (block.text() == QStringLiteral("after")) {
                EXPECT_EQ(block.textList(), nullptr);
                break;
            }
            ++item;
            ASSERT_TRUE(block.text().endsWith(QStringLiteral("word %1").arg(item))) << block.text().toStdString();
            const QString expected = c.marker.contains(QStringLiteral("%1")) ? c.marker.arg(item) : c.marker;
            ASSERT_EQ(shownMarker(block).toStdString(), expected.toStdString()) << "item " << item;
        }
        EXPECT_EQ(item, kItems);
        paintDocument(document, 400);
    }
}

} // namespace
