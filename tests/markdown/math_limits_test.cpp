// What one formula may cost: a formula past the length bound is shown as its source without going
// to the worker; a formula past the time limit is stopped and shown as its source, and the ones
// after it are typeset by the same engine; stopping the worker interrupts the formula it is on.
#include "markdown/markdown_fixture.h"

#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/math/math_worker.h"

#include <QSemaphore>

#include <gtest/gtest.h>

#include <mutex>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// MathJax's work on "x + x + ..." grows faster than its length: near the bound it takes seconds,
// some hundred times a short formula's, where the tests below stop it.
QString slowFormula()
{
    return QStringLiteral("x+").repeated(2000) + QStringLiteral("x");
}

MathRequest limitsRequest(const QString& tex)
{
    return { .tex = tex, .display = false, .em = 20, .xHeight = 10, .color = Qt::black, .devicePixelRatio = 1 };
}

// The answers a worker gave, as they came.
class Answers {
public:
    MathWorker::Answer answer()
    {
        return [this](const MathRequest& request, const MathSvg& svg, const MathPicture&) {
            {
                std::lock_guard lock(_mutex);
                _answers.append({ request.tex, svg });
            }
            _arrived.release();
        };
    }
    // Waits for the first `count` answers.
    QList<std::pair<QString, MathSvg>> take(int count)
    {
        _arrived.acquire(count);
        std::lock_guard lock(_mutex);
        return _answers;
    }

private:
    std::mutex _mutex;
    QList<std::pair<QString, MathSvg>> _answers;
    QSemaphore _arrived;
};

} // namespace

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

TEST(MathLimits, AFormulaPastTheTimeLimitIsStoppedAndTheNextOnesAreTypeset)
{
    // A quarter of a second of processor time: a short formula takes a few milliseconds.
    MathWorkerThread thread(std::chrono::milliseconds(250));
    Answers answers;
    const QStringList formulas { QStringLiteral("\\frac{1}{q_1}"), slowFormula(), QStringLiteral("\\frac{1}{q_1}"),
        QStringLiteral("\\sqrt{q_2}"), QStringLiteral("q_3^2") };
    for (const QString& tex : formulas) {
        thread.worker().post(limitsRequest(tex), answers.answer());
    }
    const auto answered = answers.take(int(formulas.size()));
    ASSERT_EQ(answered.size(), formulas.size());
    for (qsizetype i = 0; i < formulas.size(); ++i) {
        EXPECT_EQ(answered[i].first, formulas[i]);
    }
    const MathSvg& slow = answered[1].second;
    EXPECT_TRUE(slow.asSource);
    EXPECT_EQ(slow.error, QStringLiteral("公式太复杂，按原文显示"));
    EXPECT_TRUE(slow.svg.isEmpty());
    for (qsizetype i : { 0, 2, 3, 4 }) {
        EXPECT_FALSE(answered[i].second.asSource) << i;
        EXPECT_TRUE(answered[i].second.error.isEmpty()) << answered[i].second.error.toStdString();
        EXPECT_TRUE(answered[i].second.svg.startsWith(QStringLiteral("<svg"))) << i;
    }
    // The engine that was stopped typesets as it did before.
    EXPECT_EQ(answered[2].second.svg, answered[0].second.svg);
}

TEST(MathLimits, StoppingTheWorkerInterruptsTheFormulaItIsOn)
{
    // No time limit to speak of: only the stop ends the formula.
    MathWorkerThread thread(std::chrono::hours(1));
    QSemaphore started;
    QObject::connect(
        &thread.worker(), &MathWorker::typesetting, &thread.worker(),
        [&](const QString& tex) {
            if (tex == slowFormula()) {
                started.release();
            }
        },
        Qt::DirectConnection);
    Answers answers;
    thread.worker().post(limitsRequest(slowFormula()), answers.answer());
    thread.worker().post(limitsRequest(QStringLiteral("q_4")), answers.answer());
    started.acquire();
    thread.stop();
    EXPECT_TRUE(thread.isStopped());
    // The formula it was on came back stopped; the one queued after it was dropped.
    const auto answered = answers.take(1);
    ASSERT_EQ(answered.size(), 1);
    EXPECT_TRUE(answered[0].second.asSource);
    EXPECT_TRUE(answered[0].second.svg.isEmpty());
}
