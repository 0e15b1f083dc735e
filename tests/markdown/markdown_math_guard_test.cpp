// Which dollar signs open and close inline math: the usual TeX-in-markdown guards, so prices stay
// text while "$x$" is still a formula.
#include "markdown/markdown_fixture.h"

#include "core/text/shown_breaks.h"
#include "shared/markdown/markdown_builder.h"
#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_sliced_render.h"
#include "shared/markdown/markdown_table_object.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <md4c.h>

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
    return fragmentStrings(document, kMarkdownSourceProperty);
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
    // md4c steps over the byte after a bare address's "https://" when it looks for marks: a dollar
    // there is text, and an escape there would show.
    { "curl https://$HOST/api", {}, "curl https://$HOST/api" },
    { "ftp://$a and $b$ more", { "$b$" }, "ftp://$a and " },
    { "x (https://$a and [http://$c", {}, "x (https://$a and [http://$c" },
    { "> quoted\n>https://$HOST", {}, "https://$HOST" },
    { "line\\\nhttps://$HOST", {}, "https://$HOST" },
    { "**x**https://$HOST", {}, "https://$HOST" },
    // Only there: md4c reads these dollars as it reads any other.
    { "x>https://$a b$", { "$a b$" }, "x>https://" },
    { "HTTPS://$a b$", { "$a b$" }, nullptr },
    { "https:/$a b$", { "$a b$" }, nullptr },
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
// And dollars that md4c never shows as text or that belong to an address (a reference's label, a
// link's address and title, a bare web address): each keeps its link, and a formula after it stays
// one.
struct LinkTargetCase {
    const char* markdown;
    const char* shown; // the whole text shown, formulas as their source
    const char* href; // the first live link's address (nullptr: no live link)
    QStringList formulas {};
};

const LinkTargetCase kLinkTargetCases[] = {
    // An address's dollars belong to it: the link keeps them all.
    { "<http://e.test/a\\$b>", "http://e.test/a\\$b", "http://e.test/a\\$b" },
    { "<http://e.test/a\\b$c$d>", "http://e.test/a\\b$c$d", "http://e.test/a\\b$c$d" },
    { "www.e.test/?a=1&b=$2", "www.e.test/?a=1&b=$2", "http://www.e.test/?a=1&b=$2" },
    // A label whose address ends as the label does is no autolink for that: its lone dollar is text.
    { "[a](\\!) $", "a $", nullptr },
    { "[$5 a](http://e.test/&amp;$5%20a) $", "$5 a $", "http://e.test/&$5%20a" },
    { "[a$b] and $x$\n\n[a$b]: http://x.test/", "a$b and $x$", "http://x.test/", { "$x$" } },
    { "[$5 deal][] and $x$\n\n[$5 deal]: http://x.test/", "$5 deal and $x$", "http://x.test/", { "$x$" } },
    { "[A$B] and\n\n> [a$b]: http://x.test/\n> quoted", "A$B and\nquoted\n", "http://x.test/", {} },
    { "[t][a$b] and $x$\n\n[A$B]: http://x.test/", "t and $x$", "http://x.test/", { "$x$" } },
    { "[a $y$ b][] and $x$\n\n[a $y$ b]: http://x.test/", "a $y$ b and $x$", "http://x.test/", { "$y$", "$x$" } },
    { "[$a$ b]\n\n[$a$ b]: http://x.test/ \"t$5\"", "$a$ b", "http://x.test/", { "$a$" } },
    { "www.e.test/$5 $x$ more", "www.e.test/$5 $x$ more", "http://www.e.test/$5", { "$x$" } },
    { "see http://e.test/a$b, then $x$", "see http://e.test/a$b, then $x$", "http://e.test/a$b", { "$x$" } },
    // md4c takes the "]" into the address.
    { "[www.e.test/$5] $x$", "[www.e.test/$5] $x$", "http://www.e.test/$5]", { "$x$" } },
    { "[e.test/$5](http://e.test/$5) $x$ more", "e.test/$5 $x$ more", "http://e.test/$5", { "$x$" } },
    { "[http://e.test/$5](http://e.test/$5) $x$", "http://e.test/$5 $x$", "http://e.test/$5", { "$x$" } },
    // With math on md4c finds the address in the label too; links do not nest.
    { "[http://a.test/](http://b.test/) $x$", "http://a.test/ $x$", "http://b.test/", { "$x$" } },
    { "[a](http://e.test/$5) $x$", "a $x$", "http://e.test/$5", { "$x$" } },
    { "[a](http://e.test/ \"t$\") $x$", "a $x$", "http://e.test/", { "$x$" } },
    { "![a](p$.png) [b](http://e.test/) $x$", "a b $x$", "http://e.test/", { "$x$" } },
};

// The text shown, each formula (a placeholder or, once typeset, a picture) as its source; a long
// word's shown breaks and a long paragraph's continued blocks as the text they show.
QString shownText(const QTextDocument& document)
{
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString shown;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QString source = format.stringProperty(kMarkdownSourceProperty);
            QString text = source.isEmpty() ? it.fragment().text() : source;
            if (format.boolProperty(kMarkdownShownBreaksProperty)) {
                text.remove(QChar(kShownBreak));
            }
            shown += text;
        }
        if (block.blockFormat().boolProperty(kMarkdownContinuedBlockProperty)) {
            blocks.last() += shown;
        } else {
            blocks << shown;
        }
    }
    return blocks.join(QLatin1Char('\n'));
}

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
        EXPECT_EQ(shownText(document).toStdString(), c.shown);
        EXPECT_EQ(firstLinkHref(document).toStdString(), c.href ? c.href : "");
        EXPECT_EQ(formulaSources(document), c.formulas);
    }
}

TEST(MarkdownMathGuard, ALongLinkTargetWithAnEscapeIsReadWhole)
{
    // md4c's buffer for a target this long is a mapping of its own, given back when freed; it builds
    // one for a target with an escape or an entity and for the address of a bare "www." one. The
    // address in "<…>" is held against its label after its callback: read from a buffer given back,
    // it would differ, and the address would be written out anew from what the buffer then holds.
    const QString long400k(400 * 1024, QLatin1Char('x'));
    struct LongTarget {
        QString markdown;
        QString shown;
        QString href;
    };
    const LongTarget targets[] = {
        { QStringLiteral("Costs $5. [a](http://e.test/") + long400k + QStringLiteral("\\!a)"),
            QStringLiteral("Costs $5. a"), QStringLiteral("http://e.test/") + long400k + QStringLiteral("!a") },
        { QStringLiteral("See <http://e.test/") + long400k + QStringLiteral("&amp;$a> and $x$"),
            QStringLiteral("See http://e.test/") + long400k + QStringLiteral("&amp;$a and $x$"),
            QStringLiteral("http://e.test/") + long400k + QStringLiteral("&$a") },
        { QStringLiteral("See www.e.test/") + long400k + QStringLiteral("$a and $x$"),
            QStringLiteral("See www.e.test/") + long400k + QStringLiteral("$a and $x$"),
            QStringLiteral("http://www.e.test/") + long400k + QStringLiteral("$a") },
    };
    for (const LongTarget& target : targets) {
        QTextDocument document;
        MarkdownRenderer().renderDocument(document, target.markdown);
        EXPECT_TRUE(shownText(document) == target.shown);
        EXPECT_TRUE(firstLinkHref(document) == target.href) << firstLinkHref(document).size();
    }
}

TEST(MarkdownMathGuard, BoldAroundABareAddressWithADollarLastsToItsEnd)
{
    QTextDocument document;
    MarkdownRenderer().renderDocument(document, QStringLiteral("**b www.e.test/$5 $x$ more** after"));
    EXPECT_EQ(formulaSources(document), QStringList { QStringLiteral("$x$") });
    bool moreBold = false;
    bool afterBold = true;
    forEachFragment(document, [&](const QTextFragment& fragment) {
        if (fragment.text().contains(QStringLiteral("more"))) {
            moreBold = fragment.charFormat().fontWeight() == QFont::Bold;
        }
        if (fragment.text().contains(QStringLiteral("after"))) {
            afterBold = fragment.charFormat().fontWeight() == QFont::Bold;
        }
    });
    EXPECT_TRUE(moreBold);
    EXPECT_FALSE(afterBold);
}

// md4c can end a formula that never began (a "$" of an address paired with one after it): the leave
// must not end the bold or italic around it. Cases: the spans the paragraph (or a table's cell) holds
// around "a", the leave that matches none of them, then "b" and the real leaves, then "c".
struct UnmatchedLeaveCase {
    const char* name;
    bool inTable;
    std::vector<int> open;
    int unmatched;
};

const UnmatchedLeaveCase kUnmatchedLeaveCases[] = {
    { "formula in bold", false, { MD_SPAN_STRONG }, MD_SPAN_LATEXMATH },
    { "formula in italic in bold", false, { MD_SPAN_STRONG, MD_SPAN_EM }, MD_SPAN_LATEXMATH },
    { "bold in italic", false, { MD_SPAN_EM }, MD_SPAN_STRONG },
    // A header cell is bold of its own: italic shows what the leave ended there.
    { "formula in italic in a cell", true, { MD_SPAN_EM }, MD_SPAN_LATEXMATH },
};

TEST(MarkdownMathGuard, ALeaveOfASpanNotOpenEndsNoneThatIs)
{
    for (const UnmatchedLeaveCase& c : kUnmatchedLeaveCases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        QTextCursor cursor(&document);
        const MarkdownOptions options;
        MarkdownBuilder builder(cursor, options);
        const MD_BLOCK_TABLE_DETAIL table { 1, 1, 0 };
        const MD_BLOCK_TD_DETAIL cell { MD_ALIGN_DEFAULT };
        const std::vector<std::pair<int, const void*>> blocks = c.inTable
            ? std::vector<std::pair<int, const void*>> { { MD_BLOCK_DOC, nullptr }, { MD_BLOCK_TABLE, &table },
                  { MD_BLOCK_THEAD, nullptr }, { MD_BLOCK_TR, nullptr }, { MD_BLOCK_TH, &cell } }
            : std::vector<std::pair<int, const void*>> { { MD_BLOCK_DOC, nullptr }, { MD_BLOCK_P, nullptr } };
        for (const auto& [type, detail] : blocks) {
            builder.enterBlock(type, detail);
        }
        for (const int span : c.open) {
            builder.enterSpan(span, nullptr);
        }
        builder.text(MD_TEXT_NORMAL, QStringLiteral("a"));
        builder.leaveSpan(c.unmatched, nullptr);
        builder.text(MD_TEXT_NORMAL, QStringLiteral("b"));
        for (auto span = c.open.rbegin(); span != c.open.rend(); ++span) {
            builder.leaveSpan(*span, nullptr);
        }
        builder.text(MD_TEXT_NORMAL, QStringLiteral("c"));
        for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
            builder.leaveBlock(block->first, block->second);
        }

        // A table's cells are one object: its formats are read from the table's cells.
        QTextCharFormat a;
        QTextCharFormat b;
        QTextCharFormat plain;
        if (c.inTable) {
            MarkdownTablePointer model;
            forEachFragment(document, [&](const QTextFragment& fragment) {
                model = model ? model : MarkdownTableObject::tableOf(fragment.charFormat());
            });
            ASSERT_TRUE(model);
            const MarkdownTableModel::Cell& only = model->rows.at(0).at(0);
            ASSERT_EQ(only.text, QStringLiteral("abc"));
            for (const QTextLayout::FormatRange& range : only.formats) {
                for (int at = range.start; at < range.start + range.length; ++at) {
                    (at == 0 ? a : at == 1 ? b : plain) = range.format;
                }
            }
            // The header cell's own weight is the base there.
            plain.setFontWeight(QFont::Normal);
        } else {
            forEachFragment(document, [&](const QTextFragment& fragment) {
                const QString text = fragment.text();
                if (text.contains(QLatin1Char('a'))) {
                    a = fragment.charFormat();
                }
                if (text.contains(QLatin1Char('b'))) {
                    b = fragment.charFormat();
                }
                if (text.contains(QLatin1Char('c'))) {
                    plain = fragment.charFormat();
                }
            });
        }
        EXPECT_EQ(b.fontWeight(), a.fontWeight());
        EXPECT_EQ(b.fontItalic(), a.fontItalic());
        EXPECT_NE(plain.fontWeight() == QFont::Bold || plain.fontItalic(), true);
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
