// Formulas apart: no formula changes the meaning of another (a definition lives and dies with its
// formula, and the picture kept for a formula's TeX is that TeX's), and no note's formulas hold
// another's: the worker serves the documents in turns and drops what a closed or emptied one no
// longer shows.
#include "markdown/markdown_fixture.h"
#include "markdown/math_answers.h"
#include "support/wait.h"

#include "shared/markdown/markdown_live_updates.h"
#include "shared/markdown/math/math_picture.h"
#include "shared/markdown/math/math_typesetter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// A formula MathJax takes some hundreds of milliseconds over ("x+x+…", its work growing faster than
// its length), each of its own.
QString apartSlowFormula(int number)
{
    return QStringLiteral("x+").repeated(1000) + QStringLiteral("q_{%1}").arg(number);
}

QString apartSlowNote(int from)
{
    QString note;
    for (int i = 0; i < 10; ++i) {
        note += QStringLiteral("Step %1: $%2$\n\n").arg(i).arg(apartSlowFormula(from + i));
    }
    return note;
}

// Waits until the typesetter has no request out.
bool apartIdle()
{
    MathTypesetter& typesetter = MathTypesetter::instance();
    QSignalSpy idle(&typesetter, &MathTypesetter::idle);
    while (typesetter.isBusy()) {
        if (!idle.wait(120000)) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(MathApart, NoFormulaChangesTheMeaningOfTheNext)
{
    // Each row's formula would change what the one after it means, if anything it defined (or broke)
    // outlived it; the one after it is typeset before and after it, and must come out the same.
    struct Case {
        const char* name;
        QString changing;
        QString changed;
    };
    const Case cases[] = {
        { "\\def", QStringLiteral("\\def\\frac#1#2{\\text{HIJACKED}} y"), QStringLiteral("\\frac{a}{b}") },
        { "\\gdef", QStringLiteral("\\gdef\\sqrt{\\text{HIJACKED}} y"), QStringLiteral("\\sqrt{2}") },
        { "\\newcommand", QStringLiteral("\\newcommand{\\hijacked}{\\text{HIJACKED}} y"),
            QStringLiteral("\\hijacked + 1") },
        { "\\renewcommand", QStringLiteral("\\renewcommand{\\vec}[1]{\\text{HIJACKED}} y"),
            QStringLiteral("\\vec{v}") },
        { "\\let", QStringLiteral("\\let\\int\\sum y"), QStringLiteral("\\int_0^1 f") },
        { "\\renewenvironment", QStringLiteral("\\renewenvironment{pmatrix}{[}{]} y"),
            QStringLiteral("\\begin{pmatrix}a\\end{pmatrix}") },
        { "\\definecolor", QStringLiteral("\\definecolor{red}{rgb}{0,1,0} y"), QStringLiteral("\\color{red}{x}") },
        { "\\DeclareMathOperator", QStringLiteral("\\DeclareMathOperator{\\sin}{HIJACKED} y"),
            QStringLiteral("\\sin x") },
        { "a label", QStringLiteral("\\begin{equation}x\\label{k}\\end{equation}"), QStringLiteral("\\eqref{k}") },
        { "a stack too deep",
            QStringLiteral("{").repeated(2000) + QStringLiteral("x") + QStringLiteral("}").repeated(2000),
            QStringLiteral("\\frac{1}{q_1}") },
    };
    MathWorkerThread thread;
    MathAnswers answers;
    for (const Case& c : cases) {
        for (const QString& tex : { c.changed, c.changing, c.changed }) {
            thread.worker().post(mathWorkerRequest(tex), answers.answer());
        }
    }
    const int count = int(std::size(cases));
    const auto answered = answers.take(3 * count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].name);
        const MathSvg& before = answered[3 * i].second;
        const MathSvg& after = answered[3 * i + 2].second;
        ASSERT_TRUE(before.svg.startsWith(QStringLiteral("<svg"))) << before.error.toStdString();
        EXPECT_EQ(after.svg, before.svg);
        EXPECT_EQ(after.error, before.error);
    }
}

TEST(MathApart, ThePictureKeptForAFormulaIsItsOwn)
{
    // A note that redefines \frac before using it, then another note using \frac: the picture kept
    // (and shown in the second) is \frac's own, as a worker that never saw the definition draws it.
    const QString frac = QStringLiteral("\\frac{a}{b_{7}}");
    MathWorkerThread fresh;
    MathAnswers answers;
    fresh.worker().post(mathWorkerRequest(frac), answers.answer());
    const MathSvg own = answers.take(1).front().second;
    ASSERT_TRUE(own.svg.startsWith(QStringLiteral("<svg")));

    MathTypesetter& typesetter = MathTypesetter::instance();
    for (const QString& tex : { QStringLiteral("\\def\\frac#1#2{\\text{HIJACKED}} y_{7}"), frac }) {
        // Its own answer: formulas of earlier tests may still be answered meanwhile.
        const QString key = MathTypesetter::mathKey(mathWorkerRequest(tex));
        bool answered = false;
        const QMetaObject::Connection ready = QObject::connect(&typesetter, &MathTypesetter::mathReady,
            [&](const QString& readyKey) { answered = answered || readyKey == key; });
        typesetter.requestMath(mathWorkerRequest(tex));
        const bool arrived = waitUntil([&] { return answered; }, 120000);
        QObject::disconnect(ready);
        ASSERT_TRUE(arrived);
    }
    const auto kept = typesetter.cachedMath(mathWorkerRequest(frac));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->image, drawMathPicture(own, mathWorkerRequest(frac)).image);
}

TEST(MathApart, ANotesSlowFormulasHoldNoOtherNoteAndGoWithIt)
{
    // Ten slow formulas of one note, then a short one of another: the short one comes after at most
    // the slow one the worker is on (and one it may take up meanwhile), never after all ten. Then the
    // slow note is closed, or built anew without them: what was still queued of it is dropped, and
    // the worker is done after at most the one it was on.
    struct Case {
        const char* name;
        // Takes the slow note away, and waits for what it then shows.
        std::function<void(std::unique_ptr<QTextDocument>& slow)> leave;
    };
    const Case cases[] = {
        { "closed", [](std::unique_ptr<QTextDocument>& slow) { slow.reset(); } },
        { "built anew",
            [](std::unique_ptr<QTextDocument>& slow) {
                renderSettled(MarkdownRenderer(), *slow, QStringLiteral("Now only $y^2 + q_{3}$."));
            } },
    };
    MathTypesetter& typesetter = MathTypesetter::instance();
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++run;
        auto slow = std::make_unique<QTextDocument>();
        MarkdownRenderer().renderDocument(*slow, apartSlowNote(100 * run));
        const QStringList slowKeys = MarkdownLiveUpdates::of(slow.get())->awaitedKeys();
        ASSERT_EQ(slowKeys.size(), 10);
        QSignalSpy ready(&typesetter, &MathTypesetter::mathReady);
        const auto slowAnswered = [&] {
            int answered = 0;
            for (const QList<QVariant>& arguments : ready) {
                answered += slowKeys.contains(arguments.at(0).toString()) ? 1 : 0;
            }
            return answered;
        };

        QTextDocument other;
        renderSettled(MarkdownRenderer(), other, QStringLiteral("Short: $x^2 + q_{%1}$").arg(run));
        EXPECT_LE(slowAnswered(), 2);

        c.leave(slow);
        ASSERT_TRUE(apartIdle());
        EXPECT_LE(slowAnswered(), 3);
    }
}
