// An indented code block (no fence, so no language) is a plain code block.
#include "markdown/markdown_fixture.h"

#include "shared/markdown/markdown_formats.h"

#include <QTextFrame>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

TEST(MarkdownIndentedCodeTest, IndentedCodeIsACodeBlockWithoutALanguage)
{
    QTextDocument document;
    // Nothing here is typeset, so the document is complete without settling.
    MarkdownRenderer().renderDocument(document, QStringLiteral("Before\n\n    int a;\n\n    int b;\n\nAfter"));
    const QList<QTextFrame*> frames = document.rootFrame()->childFrames();
    // The blank line between the two code lines does not split them into two frames.
    ASSERT_EQ(frames.size(), 1);
    const QTextFrameFormat format = frames[0]->frameFormat();
    EXPECT_EQ(format.intProperty(kMarkdownBlockKindProperty), int(MarkdownBlockKind::Code));
    EXPECT_TRUE(format.stringProperty(kMarkdownCodeLanguageProperty).isEmpty());
    // The four-space indent is gone; only the blank line inside the block is kept.
    EXPECT_EQ(document.toPlainText(), QStringLiteral("Before\nint a;\n\nint b;\nAfter"));
}

} // namespace
