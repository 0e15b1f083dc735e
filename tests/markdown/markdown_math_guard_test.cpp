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

// Link targets that hold an escape or an entity: md4c decodes them into a buffer of its own that
// lives only for the span's callback, while the dollars of the label are paired when the span ends.
struct LinkTargetCase {
    const char* markdown;
    const char* shown; // the whole text shown
    const char* href; // the live link's address (nullptr: no live link)
};

const LinkTargetCase kLinkTargetCases[] = {
    // An autolink's dollars belong to its address; none of them is escaped.
    { "<http://e.test/a\\$b>", "http://e.test/a\\$b", "http://e.test/a\\$b" },
    { "<http://e.test/a\\b$c$d>", "http://e.test/a\\b$c$d", "http://e.test/a\\b$c$d" },
    { "www.e.test/?a=1&b=$2", "www.e.test/?a=1&b=$2", "http://www.e.test/?a=1&b=$2" },
    // A label whose address ends as the label does is no autolink for that: its lone dollar is text.
    { "[a](\\!) $", "a $", nullptr },
    { "[$5 a](http://e.test/&amp;$5%20a) $", "$5 a $", "http://e.test/&$5%20a" },
};

QString firstLinkHref(const QTextDocument& document)
{
    QString href;
    forEachFragment(document, [&](const QTextFragment& fragment) {
        if (href.isEmpty() && fragment.charFormat().isAnchor()) {
            href = fragment.charFormat().anchorHref();
        }
    });
    return href;
}

TEST(MarkdownMathGuard, LinkTargetsWithEscapesOrEntitiesKeepTheirText)
{
    const MarkdownRenderer renderer;
    for (const LinkTargetCase& c : kLinkTargetCases) {
        SCOPED_TRACE(c.markdown);
        QTextDocument document;
        renderer.renderDocument(document, QString::fromUtf8(c.markdown));
        EXPECT_EQ(document.toPlainText().toStdString(), c.shown);
        EXPECT_EQ(firstLinkHref(document).toStdString(), c.href ? c.href : "");
        EXPECT_TRUE(formulaSources(document).isEmpty());
    }
}

TEST(MarkdownMathGuard, ALongLinkTargetWithAnEscapeIsReadWhole)
{
    // md4c's buffer for a target this long is a mapping of its own, given back when freed.
    const QString target = QString(400 * 1024, QLatin1Char('x')) + QStringLiteral("\\!a");
    const QString markdown = QStringLiteral("Costs $5. [a](") + target + QStringLiteral(")");
    QTextDocument document;
    MarkdownRenderer().renderDocument(document, markdown);
    EXPECT_EQ(document.toPlainText(), QStringLiteral("Costs $5. a"));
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
