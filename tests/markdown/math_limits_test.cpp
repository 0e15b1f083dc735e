// What one formula may cost: a formula past the length bound is shown as its source without going
// to the worker; a formula past the time limit is stopped and shown as its source, and the ones
// after it are typeset by the same engine; stopping the worker, and the program's end, interrupt the
// formula it is on; and answers are placed in a document without going over it for each.
#include "markdown/markdown_fixture.h"
#include "markdown/math_answers.h"
#include "support/thread_time.h"

#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_live_updates.h"
#include "shared/markdown/math/math_typesetter.h"
#include "shared/markdown/math/math_worker.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <csignal>
#include <functional>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// MathJax's work on "x + x + ..." grows faster than its length: near the bound it takes seconds,
// some hundred times a short formula's, where the tests below stop it.
QString slowFormula()
{
    return QStringLiteral("x+").repeated(2000) + QStringLiteral("x");
}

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
    MathAnswers answers;
    const QStringList formulas { QStringLiteral("\\frac{1}{q_1}"), slowFormula(), QStringLiteral("\\frac{1}{q_1}"),
        QStringLiteral("\\sqrt{q_2}"), QStringLiteral("q_3^2") };
    for (const QString& tex : formulas) {
        thread.worker().post(mathWorkerRequest(tex), answers.answer());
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
    MathAnswers answers;
    thread.worker().post(mathWorkerRequest(slowFormula()), answers.answer());
    thread.worker().post(mathWorkerRequest(QStringLiteral("q_4")), answers.answer());
    started.acquire();
    thread.stop();
    EXPECT_TRUE(thread.isStopped());
    // The formula it was on came back stopped; the one queued after it was dropped.
    const auto answered = answers.take(1);
    ASSERT_EQ(answered.size(), 1);
    EXPECT_TRUE(answered[0].second.asSource);
    EXPECT_TRUE(answered[0].second.svg.isEmpty());
}

TEST(MathLimits, AnswersArePlacedWithoutGoingOverTheDocumentForEach)
{
    // A note of n formulas, and one of 4n, whose answers come one per event-loop turn, as the worker
    // gives them. Placing the larger note's may cost about four times the smaller's, where going
    // over the document (or laying all of it out anew) for each answer costs sixteen. The worker
    // typesets each formula once in the
    // background; its own answers are held back (only the documents' events are run) until the end.
    const auto note = [](int formulas, int from) {
        QString text;
        for (int i = 0; i < formulas; ++i) {
            text += QStringLiteral("Line %1 holds $p_{%2}$ and goes on.\n\n").arg(i).arg(from + i);
        }
        return text;
    };
    const int small = 150;
    const QString smallNote = note(small, 0);
    const QString largeNote = note(4 * small, small);
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const MathPicture picture { .image = image, .baseline = 6, .error = {}, .asSource = false };
    MathTypesetter& typesetter = MathTypesetter::instance();
    const auto place = [&](const QString& text) {
        QTextDocument document;
        MarkdownRenderer().renderDocument(document, text);
        // Laid out, as a view shows it.
        document.setTextWidth(400);
        document.documentLayout()->documentSize();
        MarkdownLiveUpdates* updates = MarkdownLiveUpdates::of(&document);
        const QStringList keys = updates->awaitedKeys();
        const double start = threadCpuMs();
        for (const QString& key : keys) {
            emit typesetter.mathReady(key, picture);
            QCoreApplication::sendPostedEvents(updates, QEvent::MetaCall);
        }
        const double spent = threadCpuMs() - start;
        EXPECT_FALSE(markdownDocumentPending(document));
        EXPECT_EQ(document.toRawText().count(QChar::ObjectReplacementCharacter), keys.size());
        EXPECT_FALSE(keys.isEmpty());
        return spent;
    };
    const CostComparison compared
        = compareMeasures([&] { return place(largeNote); }, [&] { return place(smallNote); }, 6, 5);
    EXPECT_TRUE(compared.holds) << compared.firstMs << " ms against " << compared.secondMs << " ms";
    // The worker's own answers, for the documents that are gone.
    QTextDocument last;
    renderSettled(MarkdownRenderer(), last, largeNote);
}

TEST(MathLimits, AnswersFindTheirPlaceAfterTheCallerMovedContent)
{
    // Content put before the placeholders, and the document built again while its answers are out:
    // each answer still replaces its own formula, and only that.
    struct Case {
        const char* name;
        std::function<void(QTextDocument&, const MarkdownRenderer&, const QString&, const QString&)> change;
        QString shown;
    };
    const QString object(QChar::ObjectReplacementCharacter);
    const Case cases[] = {
        { "text before",
            [](QTextDocument& document, const MarkdownRenderer&, const QString&, const QString&) {
                QTextCursor(&document).insertText(QStringLiteral("Ahead "));
            },
            QStringLiteral("Ahead First %1, then %1, and %1 again.").arg(object) },
        { "built again",
            [](QTextDocument& document, const MarkdownRenderer& renderer, const QString& one, const QString& two) {
                renderer.renderDocument(document, QStringLiteral("Again $%1$ then $%2$.").arg(two, one));
            },
            QStringLiteral("Again %1 then %1.").arg(object) },
    };
    int run = 0;
    for (const Case& c : cases) {
        // Formulas of their own for each case, so that no picture is at hand yet.
        ++run;
        const QString one = QStringLiteral("m_{%1}").arg(run * 10 + 1);
        const QString two = QStringLiteral("m_{%1}").arg(run * 10 + 2);
        const MarkdownRenderer renderer;
        QTextDocument document;
        renderer.renderDocument(document, QStringLiteral("First $%1$, then $%2$, and $%1$ again.").arg(one, two));
        ASSERT_TRUE(markdownDocumentPending(document)) << c.name;
        c.change(document, renderer, one, two);
        auto* updates = MarkdownLiveUpdates::of(&document);
        QSignalSpy updated(updates, &MarkdownLiveUpdates::updated);
        while (markdownDocumentPending(document)) {
            ASSERT_TRUE(updated.wait(60000)) << c.name;
        }
        EXPECT_EQ(document.toRawText(), c.shown) << c.name;
        // Found anew once for the answers after the change, not for each.
        EXPECT_LE(updates->searches(), 1) << c.name;
    }
}

TEST(MathLimits, AnAnswerHeldForALongDocumentIsPlacedWithoutWaitingForTheOthers)
{
    // Placeholders whose formulas nobody typesets, far apart in a long document. The first answer is
    // placed at once; the next, coming right after, is held (it is one of a few, and the document
    // has many blocks), then placed by itself.
    QTextDocument document;
    QTextCursor cursor(&document);
    MarkdownLiveUpdates* updates = MarkdownLiveUpdates::of(&document);
    const QStringList keys { QStringLiteral("held 1"), QStringLiteral("held 2"), QStringLiteral("held 3") };
    for (const QString& key : keys) {
        if (!cursor.atStart()) {
            for (int i = 0; i < 100; ++i) {
                cursor.insertBlock();
                cursor.insertText(QStringLiteral("A line between."));
            }
        }
        const QString source = QStringLiteral("$%1$").arg(key);
        const int serial = updates->nextSerial();
        QTextCharFormat format;
        format.setProperty(kMarkdownMathKeyProperty, key);
        format.setProperty(kMarkdownMathSerialProperty, serial);
        format.setProperty(kMarkdownSourceProperty, source);
        updates->expectMath(key, serial, cursor.position(), int(source.size()));
        cursor.insertText(source, format);
    }
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const MathPicture picture { .image = image, .baseline = 6, .error = {}, .asSource = false };
    QSignalSpy updated(updates, &MarkdownLiveUpdates::updated);
    for (const QString& key : { keys[0], keys[1] }) {
        emit MathTypesetter::instance().mathReady(key, picture);
        ASSERT_TRUE(updated.wait(60000)) << key.toStdString();
    }
    EXPECT_EQ(document.toRawText().count(QChar::ObjectReplacementCharacter), 2);
    EXPECT_TRUE(document.toRawText().endsWith(QStringLiteral("$held 3$")));
    EXPECT_TRUE(markdownDocumentPending(document));
}

TEST(MathLimits, TheEngineSurvivesBeingStoppedAnywhereInAFormula)
{
    // The watchdog stops a formula wherever the engine happens to be, in compiled script as well as
    // in the interpreter. Formulas of many lengths, each past the limit, are stopped at as many
    // points of MathJax's work; a short formula after each must still come out whole, and the same.
    MathWorkerThread thread(std::chrono::milliseconds(40));
    const QString shortFormula = QStringLiteral("\\frac{1}{q_1}");
    MathAnswers answers;
    thread.worker().post(mathWorkerRequest(shortFormula), answers.answer());
    const int rounds = 150;
    for (int round = 0; round < rounds; ++round) {
        thread.worker().post(
            mathWorkerRequest(QStringLiteral("x+").repeated(300 + 7 * round) + QStringLiteral("x")), answers.answer());
        thread.worker().post(mathWorkerRequest(shortFormula), answers.answer());
    }
    const auto answered = answers.take(1 + 2 * rounds);
    ASSERT_EQ(answered.size(), 1 + 2 * rounds);
    // A loaded machine may stop a short formula too; that is the limit at work, not a broken engine.
    // Every short one that came out must be the same whole picture.
    QString expected;
    int shortStopped = 0;
    for (int at = 0; at < int(answered.size()); at += 2) {
        const auto& shortAnswer = answered[at].second;
        if (shortAnswer.asSource) {
            ++shortStopped;
            continue;
        }
        if (expected.isEmpty()) {
            expected = shortAnswer.svg;
            ASSERT_TRUE(expected.startsWith(QStringLiteral("<svg")));
        }
        EXPECT_EQ(shortAnswer.svg, expected) << at;
    }
    EXPECT_LT(shortStopped, rounds / 4);
    int stopped = 0;
    for (int round = 0; round < rounds; ++round) {
        stopped += answered[1 + 2 * round].second.asSource ? 1 : 0;
    }
    // Most of the long ones were stopped somewhere on their way.
    EXPECT_GT(stopped, rounds / 2);
}

namespace {

const char* const kEndWithFormulasQueued = "KESTRINE_END_WITH_FORMULAS_QUEUED";

} // namespace

// Run in a child process by the test below: a note of slow formulas, kept until the application
// goes, and the program's end once the worker is on the second of them.
TEST(MathLimitsEndChild, EndsWithFormulasQueued)
{
    if (qEnvironmentVariableIsEmpty(kEndWithFormulasQueued)) {
        GTEST_SKIP() << "run by MathLimits.TheProgramsEndStopsTheFormulaItIsOn only";
    }
    auto* document = new QTextDocument(QCoreApplication::instance());
    QString note;
    for (int i = 0; i < 200; ++i) {
        note += QStringLiteral("$%1 + q_{%2}$\n\n").arg(slowFormula()).arg(i);
    }
    MarkdownRenderer().renderDocument(*document, note);
    QSignalSpy ready(&MathTypesetter::instance(), &MathTypesetter::mathReady);
    ASSERT_TRUE(ready.wait(120000));
}

TEST(MathLimits, TheProgramsEndStopsTheFormulaItIsOn)
{
    // The application stops the worker as it ends (a routine run as its object goes): the formula
    // the worker is on is interrupted and the queued ones dropped. Waiting for them, about two
    // seconds each, would take the child far past the time this test may take.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kEndWithFormulasQueued), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=MathLimitsEndChild.EndsWithFormulasQueued") });
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(-1));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}
