// Which dollar signs open and close inline math: the usual TeX-in-markdown guards, so prices stay
// text while "$x$" is still a formula.
#include "markdown/markdown_fixture.h"

#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_sliced_render.h"

#include <QTextDocument>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

struct MathCase {
    const char* markdown;
    QStringList formulas; // the sources of the formulas shown, in order
    const char* shown; // a piece of the shown text (nullptr: not checked)
};

QStringList formulaSources(const QTextDocument& document)
{
    QStringList sources;
    forEachFragment(document, [&](const QTextFragment& fragment) {
        const QString source = fragment.charFormat().stringProperty(kMarkdownSourceProperty);
        if (!source.isEmpty()) {
            sources.append(source);
        }
    });
    return sources;
}

const MathCase kMathCases[] = {
    { "$5 and $10", {}, "$5 and $10" },
    { "It costs $5, or $6.50 with tax.", {}, "It costs $5, or $6.50 with tax." },
    { "$x$", { "$x$" }, nullptr },
    { "Let $x$ and $y^2$ be", { "$x$", "$y^2$" }, nullptr },
    { "$ x$ and $x $", {}, "$ x$ and $x $" },
    { "$x$5 stays", {}, "$x$5 stays" },
    { "\\$x$ is a price", {}, "$x$ is a price" },
    { "a \\$ sign and $y$", { "$y$" }, "a $ sign and" },
    { "$$\\frac{a}{b}$$", { "$$\\frac{a}{b}$$" }, nullptr },
    { "`$5 and $10` in code", {}, "$5 and $10 in code" },
    { "**$a$** and *$b$*", { "$a$", "$b$" }, nullptr },
};

TEST(MarkdownMathGuard, OnlyGuardedDollarsMakeInlineMath)
{
    const MarkdownRenderer renderer;
    for (const MathCase& c : kMathCases) {
        QTextDocument document;
        renderer.renderDocument(document, QString::fromUtf8(c.markdown));
        EXPECT_EQ(formulaSources(document), c.formulas) << c.markdown;
        if (c.shown) {
            EXPECT_TRUE(document.toRawText().contains(QString::fromUtf8(c.shown)))
                << c.markdown << " shows " << document.toRawText().toStdString();
        }
    }
}

TEST(MarkdownMathGuard, SlicedRenderReadsTheSameFormulas)
{
    MarkdownOptions options;
    for (const MathCase& c : kMathCases) {
        QTextDocument document;
        MarkdownSlicedRender sliced(options, QString::fromUtf8(c.markdown));
        sliced.begin(document);
        sliced.renderRest();
        EXPECT_EQ(formulaSources(document), c.formulas) << c.markdown;
    }
}

TEST(MarkdownMathGuard, WithoutMathEveryDollarIsText)
{
    MarkdownOptions options;
    options.math = false;
    QTextDocument document;
    MarkdownRenderer(options).renderDocument(document, QStringLiteral("$x$ and \\$y"));
    EXPECT_TRUE(formulaSources(document).isEmpty());
    EXPECT_TRUE(document.toRawText().contains(QStringLiteral("$x$ and $y")));
}

} // namespace
