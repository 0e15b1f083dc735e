// What one formula may cost: a formula past the length bound is shown as its source without going
// to the worker.
#include "markdown/markdown_fixture.h"

#include "shared/markdown/markdown_formats.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

TEST(MathLimits, AFormulaPastTheBoundIsShownAsItsSourceWithoutTheWorker)
{
    // Blanks inside a formula count and cost MathJax nothing.
    const auto formula = [](qsizetype length, QChar mark) {
        return QStringLiteral("x") + QString(length - 2, QLatin1Char(' ')) + mark;
    };
    struct Case {
        QString tex;
        bool display;
        bool typeset;
    };
    const Case cases[] = {
        { formula(kMarkdownMaxFormulaLength + 1, u'a'), false, false },
        { formula(kMarkdownMaxFormulaLength + 1, u'b'), true, false },
        { formula(kMarkdownMaxFormulaLength, u'c'), false, true },
    };
    for (const Case& c : cases) {
        const QString dollars = c.display ? QStringLiteral("$$") : QStringLiteral("$");
        const QString source = dollars + c.tex + dollars;
        QTextDocument document;
        MarkdownRenderer().renderDocument(document, QStringLiteral("Before ") + source + QStringLiteral(" after"));
        EXPECT_EQ(markdownDocumentPending(document), c.typeset) << c.tex.size();
        renderSettled(MarkdownRenderer(), document, QStringLiteral("Before ") + source + QStringLiteral(" after"));
        bool shownAsSource = false;
        forEachFragment(document, [&](const QTextFragment& fragment) {
            if (fragment.text() == source) {
                shownAsSource = true;
                EXPECT_EQ(fragment.charFormat().toolTip(), QStringLiteral("公式太长，按原文显示"));
                EXPECT_NE(fragment.charFormat().foreground().color(), MarkdownStyle::standard().textColor);
            }
        });
        EXPECT_EQ(shownAsSource, !c.typeset) << c.tex.size();
        EXPECT_EQ(document.toRawText().contains(QChar::ObjectReplacementCharacter), c.typeset) << c.tex.size();
    }
}
