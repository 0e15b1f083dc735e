// Lists nested in lists in every shape markdown allows: each marker kind, a nested list that starts
// on its parent item's line or on the lines after it, inside quotes and around tables. Each shape is
// built and painted, and keeps every word of its items in order.
#include "markdown/markdown_fixture.h"

#include "shared/markdown/markdown_text.h"

#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

struct NestedListShape {
    const char* markdown;
    // The words of the items, in the order the reader sees them.
    const char* words;
};

const NestedListShape kNestedListShapes[] = {
    // A bulleted item whose text starts with another marker, on the same line.
    { "- 1. Open the box\n- 2. Take out the book\n", "Open the box Take out the book" },
    { "- - a\n- b\n", "a b" },
    { "* + a\n* b\n", "a b" },
    { "+ * a\n+ b\n", "a b" },
    { "- 1) a\n- 2) b\n", "a b" },
    { "- 3. a\n- 4. b\n", "a b" },
    // (After a task's box a marker is text.)
    { "- [ ] - a\n- [x] b\n", "- a b" },
    { "- - - a\n- - b\n- c\n", "a b c" },
    { "- - - - - - - - a\n- b\n", "a b" },
    { "1. - a\n2. b\n", "a b" },
    { "1. 1. 1. a\n2. b\n", "a b" },
    { "1) 1) a\n2) b\n", "a b" },
    { "3. - a\n4. b\n", "a b" },
    { "3. 7. a\n4. b\n", "a b" },
    { "- \n- 1.\n- -\n- c\n", "c" },
    // Nested on the lines after the parent item.
    { "- a\n  1. b\n  2. c\n- d\n", "a b c d" },
    { "- a\n  - b\n    - c\n- d\n", "a b c d" },
    { "1. a\n   - b\n2. c\n", "a b c" },
    // (A list from another number than 1 cannot break into a paragraph: the blank line lets it.)
    { "- a\n\n  3. b\n  4. c\n- d\n", "a b c d" },
    // After a block of the parent item (its own line, not the item's).
    { "1. C\n\n   ```\n   code\n   ```\n\n   - b\n", "C code b" },
    // Both: on the item's line, then continued below it.
    { "- 1. a\n  2. b\n- c\n", "a b c" },
    { "- - a\n  - b\n- c\n", "a b c" },
    { "- 1. a\n\n     more\n- 2. b\n", "a more b" },
    { "- 1. a\n     ```\n     code\n     ```\n- 2. b\n", "a code b" },
    { "- 1. a\n  > quoted\n- 2. b\n", "a quoted b" },
    // In quotes, and quotes in items.
    { "> - 1. a\n> - 2. b\n", "a b" },
    { "> - - a\n> - b\n", "a b" },
    { "> 1. - a\n>    - b\n> 2. c\n", "a b c" },
    { "- > - a\n- b\n", "a b" },
    { "- > 1. a\n  > 2. b\n- c\n", "a b c" },
    { "> > - 1. a\n> > - 2. b\n", "a b" },
    // Tables: markers in cells stay text; tables inside and after nested items.
    { "| a | b |\n|---|---|\n| - 1. x | - - y |\n", "a b - 1. x - - y" },
    { "- 1. a\n\n     | x | y |\n     |---|---|\n     | - 1. z | w |\n- 2. b\n", "a x y - 1. z w b" },
    { "- - a\n\n| x |\n|---|\n| y |\n\n- - b\n- c\n", "a x y b c" },
};

// The letters and digits of a text, in order, one space between runs.
QString wordsOf(const QString& text)
{
    static const QRegularExpression kGaps(QStringLiteral("[\\s\\x{fffc}\\x{2028}]+"));
    return text.split(kGaps, Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

// The document's text with the markers the renderer writes itself ("3. ", "◦ ") taken out.
QString itemWords(const QTextDocument& document)
{
    static const QRegularExpression kWrittenMarkers(
        QStringLiteral("(^|\\n)(\\d+\\. |[\\x{2022}\\x{25e6}\\x{25aa}] )+"));
    QTextCursor all(const_cast<QTextDocument*>(&document));
    all.select(QTextCursor::Document);
    QString text = markdownSelectionText(all);
    text.replace(kWrittenMarkers, QStringLiteral("\\1"));
    return wordsOf(text);
}

} // namespace

TEST(MarkdownNestedLists, EveryShapeIsBuiltAndPaintedWithAllItsWords)
{
    const MarkdownRenderer renderer;
    for (const NestedListShape& shape : kNestedListShapes) {
        SCOPED_TRACE(shape.markdown);
        QTextDocument document;
        renderSettled(renderer, document, QString::fromUtf8(shape.markdown));
        paintDocument(document, 400);
        paintDocument(document, 120);
        EXPECT_EQ(itemWords(document).toStdString(), shape.words);
    }
}

TEST(MarkdownNestedLists, ShapesRenderAlikeWhenAppendedOneAfterAnother)
{
    // Lists of one render() call never join the lists of another.
    const MarkdownRenderer renderer;
    QTextDocument document;
    QTextCursor cursor(&document);
    QStringList words;
    for (const NestedListShape& shape : kNestedListShapes) {
        renderer.render(cursor, QString::fromUtf8(shape.markdown));
        words << QString::fromUtf8(shape.words);
    }
    paintDocument(document, 400);
    EXPECT_EQ(itemWords(document).toStdString(), words.join(QLatin1Char(' ')).toStdString());
}

TEST(MarkdownNestedLists, ItemsThatStartWithANumberAllShowTheirNumbersAlike)
{
    // Each item of the outer list carries the bullet; its number is the nested list's, written the
    // same way for the first item as for the next.
    QTextDocument document;
    renderSettled(MarkdownRenderer(), document, QStringLiteral("- 1. Open the box\n- 2. Take out the book\n"));
    QStringList texts;
    QList<QTextList*> lists;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        texts << block.text();
        lists << block.textList();
    }
    ASSERT_EQ(texts, QStringList({ QStringLiteral("1. Open the box"), QStringLiteral("2. Take out the book") }));
    ASSERT_NE(lists[0], nullptr);
    EXPECT_EQ(lists[0], lists[1]);
    EXPECT_EQ(lists[0]->format().style(), QTextListFormat::ListDisc);
}

namespace {

// The blocks of a document that show something, each as its text with "#n " before a heading of
// level n, "---" for a rule, and " (list n)" after an item of a list indented n levels or
// " (indent n)" after another indented block.
QStringList shownBlocks(const QTextDocument& document)
{
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        const bool rule = format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
        if (block.text().isEmpty() && !rule) {
            continue;
        }
        QString shown = rule ? QStringLiteral("---") + block.text() : block.text();
        if (format.headingLevel() > 0) {
            shown.prepend(QStringLiteral("#%1 ").arg(format.headingLevel()));
        }
        if (const QTextList* list = block.textList()) {
            shown += QStringLiteral(" (list %1)").arg(list->format().indent());
        } else if (format.indent() > 0) {
            shown += QStringLiteral(" (indent %1)").arg(format.indent());
        }
        blocks << shown;
    }
    return blocks;
}

struct ShownBlocksCase {
    const char* markdown;
    QStringList blocks;
};

void expectShownBlocks(const QList<ShownBlocksCase>& cases)
{
    const MarkdownRenderer renderer;
    for (const ShownBlocksCase& c : cases) {
        SCOPED_TRACE(c.markdown);
        QTextDocument document;
        renderSettled(renderer, document, QString::fromUtf8(c.markdown));
        EXPECT_EQ(shownBlocks(document).join(QStringLiteral(" | ")).toStdString(),
            c.blocks.join(QStringLiteral(" | ")).toStdString());
        paintDocument(document, 400);
    }
}

} // namespace

TEST(MarkdownNestedLists, TextAfterAHeadingOrARuleInATightItemIsAParagraphOfItsOwn)
{
    // md4c gives a tight item's text without a paragraph around it: after a heading or a rule it
    // must not run into their block.
    expectShownBlocks({
        { "- # Bar\n  baz", { "#1 Bar (list 1)", "baz (indent 1)" } },
        { "1. ## Title\n   text", { "#2 Title (list 1)", "text (indent 1)" } },
        { "- ***\n  b", { "--- (list 1)", "b (indent 1)" } },
        { "- a\n- # Bar\n  *baz* and `qux`\n- c",
            { "a (list 1)", "#1 Bar (list 1)", "baz and qux (indent 1)", "c (list 1)" } },
        { "- a\n  - ### Deep\n    words\n- b", { "a (list 1)", "#3 Deep (list 2)", "words (indent 2)", "b (list 1)" } },
        { "> - # a\n>   b", { "#1 a (list 1)", "b (indent 1)" } },
        // A loose item's paragraphs were always blocks of their own.
        { "- # Bar\n  baz\n\n- c", { "#1 Bar (list 1)", "baz (indent 1)", "c (list 1)" } },
    });
}

TEST(MarkdownNestedLists, AListAfterABlockOfItsItemNestsUnderTheItem)
{
    // The empty block a code block, a quote or a table leaves after it is not the item's own line: a
    // list there is a list of its own, one level deeper than its item.
    expectShownBlocks({
        { "1. C\n\n   ```\n   code\n   ```\n\n   - b\n", { "C (list 1)", "code", "b (list 2)" } },
        { "1. C\n\n   > q\n\n   - b\n", { "C (list 1)", "q", "b (list 2)" } },
        { "1. C\n\n   | x |\n   |---|\n   | y |\n\n   - b\n", { "C (list 1)", "\uFFFC", "b (list 2)" } },
        // (An item whose first block is code had no text before the list either.)
        { "- ```\n  code\n  ```\n  - b\n", { "code", "b (list 2)" } },
    });
}
