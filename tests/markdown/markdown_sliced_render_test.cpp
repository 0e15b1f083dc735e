// Building markdown a few top-level blocks at a time gives the document one build gives.
#include "markdown/markdown_fixture.h"

#include "shared/markdown/markdown_sliced_render.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

struct SlicedCase {
    const char* name;
    QString markdown;
};

QString slicedText(const char* text)
{
    return QString::fromUtf8(text);
}

std::vector<SlicedCase> slicedCases()
{
    return {
        { "fixture note", markdownFixture() },
        { "empty", QString() },
        { "loose and nested lists",
            slicedText("- one\n\n- two\n\n  more of two\n\n  - inner\n\n  - inner two\n\n3. three\n4. four\n\nafter") },
        { "fenced code with blank lines",
            slicedText("Before\n\n```cpp\nint a;\n\n\nint b;\n```\n\n    indented\n\n    code\n\n~~~\n```\n~~~\nend") },
        { "a link defined further down",
            slicedText("See [the site][s] and [that][].\n\n# Later\n\nText.\n\n[s]: https://example.com/s\n[that]: "
                       "https://example.com/t") },
        { "quotes, a table, a rule and a picture",
            slicedText("> first\n>\n> second\n\n| a | b |\n|:-|-:|\n| 1 | 2 |\n\n---\n\n## Head\n\n![alt](p.png)\n\n> "
                       "last") },
        { "prices stay text", slicedText("It costs $5 or $10.\n\n$$x$$\n\nDone.") },
    };
}

MarkdownOptions slicedOptions()
{
    MarkdownOptions options;
    options.math = false;
    return options;
}

TEST(MarkdownSlicedRenderTest, SlicesOfAnySizeBuildTheDocumentOneBuildGives)
{
    for (const SlicedCase& example : slicedCases()) {
        QTextDocument whole;
        MarkdownRenderer(slicedOptions()).renderDocument(whole, example.markdown);
        for (const qsizetype budget : { qsizetype(1), qsizetype(40), qsizetype(1) << 40 }) {
            SCOPED_TRACE(std::string(example.name) + ", budget " + std::to_string(budget));
            QTextDocument sliced;
            MarkdownSlicedRender render(slicedOptions(), example.markdown);
            render.begin(sliced);
            int slices = 0;
            while (render.renderNext(budget)) {
                ++slices;
                // What is built so far is the start of the whole text.
                ASSERT_TRUE(whole.toPlainText().startsWith(sliced.toPlainText()));
            }
            EXPECT_TRUE(render.isDone());
            EXPECT_EQ(sliced.toHtml(), whole.toHtml());
            if (budget == 1 && example.markdown.size() > 100) {
                EXPECT_GT(slices, 2);
            }
        }
    }
}

TEST(MarkdownSlicedRenderTest, TheRestIsBuiltInOneGoAndProgressIsCountedInBytes)
{
    const QString markdown = slicedText("# 标题\n\nFirst.\n\nSecond.\n\nThird.");
    QTextDocument document;
    MarkdownSlicedRender render(slicedOptions(), markdown);
    render.begin(document);
    EXPECT_FALSE(render.isDone());
    EXPECT_TRUE(render.renderNext(1));
    EXPECT_EQ(document.toPlainText(), slicedText("标题"));
    EXPECT_GT(render.bytesRead(), 0);
    render.renderRest();
    EXPECT_TRUE(render.isDone());
    EXPECT_EQ(render.bytesRead(), render.bytesTotal());
    EXPECT_EQ(document.toPlainText(), slicedText("标题\nFirst.\nSecond.\nThird."));
    EXPECT_FALSE(render.renderNext(1));
}

} // namespace
