// How long the markdown renderer takes to turn a 50 KB note (tables, code in three languages, inline
// and display math) into a laid-out document once its formulas and code colours are cached, and what
// its parts cost on their own: one formula typeset by MathJax, one 200-line code block highlighted.
// Then texts from outside that list long or nest deep: a list of 16 000 items against one of 2 000
// (a linear build gives 8, and Qt's text storage adds a logarithm: 8 × log 16 000 / log 2 000, about
// 10, where a build that went over the list for each item would give 64), and a nest of 8 000 quotes
// against one as deep as the renderer builds (levels past it are built flat, so they should cost
// little). And two texts a note from outside may hold, with the note's own options, at a size and
// four times it in turns: a line of 256 Ki and 1 Mi ">" (each level past the bound once held a
// container and a text format: 11 s and 501 MB for 1 Mi), and a fenced html block of 256 KB and
// 1 MB of "&" in lines, ";" at its end, with code colours on (each "&" once looked for its ";" to the
// block's end: 38 s for 1 MB), and 4 000 against 16 000 code blocks side by side (each frame once
// took its place after going over every frame before it: 18.5 s for 16 000). A linear build gives
// about 4, a quadratic one 16: goal below 6.
//
// Last, the answers of the formula worker placed in a note of 2 500 and one of 10 000 formulas
// (their placeholders laid out at a view's width), given one per event-loop turn as the worker gives
// them: each answer once went over the whole document (10 000 formulas took 74.8 s of the interface's
// thread). The growth at 4x (goal below 6) and the longest step, one answer placed and laid out,
// over a frame's 16 ms (goal below 1).
//
// The goals are ratios of this thread's processor time (on a machine shared with other work, wall
// time also counts waits), the note's to md4c's own reading of the same text into HTML, timed in
// turns with it, so a slower machine moves both sides: 100 is the 30 ms the goal was before, where
// md4c takes 0.3 ms. The long list stays below 12: it gave 9.2 to 11.2 on a machine shared with
// builds (the larger list meets the caches' limits sooner when other work crowds them). The highlighter's goal stays in
// milliseconds: nothing else in this run does its work, so there is no honest floor to hold it against.
#include "bench_md4c_floor.h"
#include "bench_stats.h"
#include "shared/markdown/code/code_highlighter.h"
#include "shared/markdown/markdown_live_updates.h"
#include "shared/markdown/markdown_renderer.h"
#include "shared/markdown/math/math_typesetter.h"
#include "shared/markdown/math/math_worker.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTextDocument>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

using namespace kestrine;
using kestrine::bench::md4cToHtmlMs;
using kestrine::bench::median;
using kestrine::bench::threadCpuMs;

namespace {

QString benchSection(int i)
{
    QString s;
    s += QStringLiteral("## Section %1: notes on reading\n\n").arg(i);
    s += QStringLiteral("A paragraph with **strong**, *emphasis*, `inline code`, a [link](https://example.com/%1) and "
                        "inline math $a_{%1}^2 + b_{%1}^2 = c^2$ in the middle of a sentence that goes on for a while "
                        "so that it wraps across more than one line of the laid-out document.\n\n")
             .arg(i);
    s += QStringLiteral(
        "| word | meaning | level |\n|:---|:---:|---:|\n| reading%1 | 阅读 | B1 |\n| writing | 写作 | B2 |\n"
        "| listening | 听力 | A2 |\n\n")
             .arg(i);
    s += QStringLiteral("- [x] learn the words of unit %1\n- [ ] read the chapter\n  1. first\n  2. second\n\n").arg(i);
    s += QStringLiteral("$$\\sum_{k=1}^{%1} k = \\frac{%1(%1+1)}{2}$$\n\n").arg(i);
    static const char* const kCode[] = {
        "```cpp\n#include <vector>\n\nint sum(const std::vector<int>& values) {\n    int total = 0; // running\n"
        "    for (int v : values) total += v;\n    return total;\n}\n```\n\n",
        "```python\ndef mean(values):\n    \"\"\"Average of a list.\"\"\"\n    return sum(values) / len(values) if "
        "values else 0.0\n```\n\n",
        "```javascript\nconst words = ['a', 'b'];\nfunction count(text) {\n  return text.split(/\\s+/).length; // "
        "words\n}\n```\n\n",
    };
    s += QString::fromUtf8(kCode[i % 3]);
    s += QStringLiteral("> A quote to remember, number %1.\n\n---\n\n").arg(i);
    return s;
}

QString benchNote()
{
    QString note = QStringLiteral("# A long note\n\n");
    for (int i = 0; note.toUtf8().size() < 50 * 1024; ++i) {
        note += benchSection(i);
    }
    return note;
}

double g_buildMs = 0;
double g_cpuMs = 0;

double buildLaidOut(const MarkdownRenderer& renderer, const QString& note, QTextDocument& document)
{
    // A view keeps its width; the document is laid out for it as the build ends.
    document.setTextWidth(760);
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadCpuMs();
    renderer.renderDocument(document, note);
    g_buildMs = timer.nsecsElapsed() / 1e6;
    document.documentLayout()->documentSize();
    g_cpuMs = threadCpuMs() - cpuStart;
    return timer.nsecsElapsed() / 1e6;
}

// The median builds with layout of two texts, in milliseconds of this thread's processor time, timed
// in turns so that a change in the machine's load meets both.
std::pair<double, double> medianBuildsInTurns(
    const MarkdownRenderer& renderer, const QString& first, const QString& second, int runs)
{
    std::vector<double> firstTimes;
    std::vector<double> secondTimes;
    for (int i = 0; i < runs; ++i) {
        QTextDocument firstDocument;
        buildLaidOut(renderer, first, firstDocument);
        firstTimes.push_back(g_cpuMs);
        QTextDocument secondDocument;
        buildLaidOut(renderer, second, secondDocument);
        secondTimes.push_back(g_cpuMs);
    }
    return { median(firstTimes), median(secondTimes) };
}

QString benchList(int items)
{
    QString list;
    for (int i = 0; i < items; ++i) {
        list += QStringLiteral("- **word %1**: what the word means, in a few words\n").arg(i);
    }
    return list;
}

QString benchCode(int lines)
{
    QString code;
    for (int i = 0; code.count(QLatin1Char('\n')) < lines; ++i) {
        code += QStringLiteral(
            "// step %1 of the computation\nstatic int value%1(const std::string& name, double x) {\n"
            "    if (name.empty()) { return %1; }\n    return static_cast<int>(x * 2.5) + name.size();\n}\n")
                    .arg(i);
    }
    return code;
}

// A note of `formulas` formulas none typeset yet ($x_{from}$ on), twenty to a paragraph, about 11
// bytes each.
QString benchFormulas(int formulas, int from)
{
    QString note;
    for (int i = 0; i < formulas; ++i) {
        note += QStringLiteral("$x_{%1}$").arg(from + i);
        note += (i + 1) % 20 == 0 ? QStringLiteral("\n\n") : QStringLiteral(" ");
    }
    return note;
}

struct BenchPlacing {
    double cpuMs = 0;
    double longestStepMs = 0;
};

// The note built and laid out, then each placeholder's answer given in a turn of its own; the
// processor time of this thread over all the answers, and the longest of them.
BenchPlacing placeAnswers(const QString& note)
{
    QTextDocument document;
    document.setTextWidth(760);
    MarkdownRenderer().renderDocument(document, note);
    document.documentLayout()->documentSize();
    QImage image(24, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const MathPicture picture { .image = image, .baseline = 14, .error = {}, .asSource = false };
    MathTypesetter& typesetter = MathTypesetter::instance();
    MarkdownLiveUpdates* updates = MarkdownLiveUpdates::of(&document);
    BenchPlacing placing;
    for (const QString& key : updates->awaitedKeys()) {
        const double start = threadCpuMs();
        emit typesetter.mathReady(key, picture);
        // Only the document's own events: the worker's answers to these requests wait.
        QCoreApplication::sendPostedEvents(updates, QEvent::MetaCall);
        document.documentLayout()->documentSize();
        const double step = threadCpuMs() - start;
        placing.cpuMs += step;
        placing.longestStepMs = std::max(placing.longestStepMs, step);
    }
    if (markdownDocumentPending(document)) {
        std::printf("answers left unplaced\n");
    }
    return placing;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The heap keeps what it took (glibc gives back memory above some megabytes as it is freed): the
    // larger text of a growth line would otherwise fault its memory in anew at each turn while the
    // smaller found the heap the larger left (md4c alone holds 47 MB for a line of 1 Mi ">").
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    QApplication app(argc, argv);
    std::printf("%s build\n", KESTRINE_BENCH_BUILD_TYPE);

    // The engine alone, on this thread.
    {
        MathWorker worker;
        QElapsedTimer timer;
        timer.start();
        worker.typeset(QStringLiteral("x"), false);
        std::printf("MathJax start-up and first formula: %.0f ms\n", timer.nsecsElapsed() / 1e6);
        std::vector<double> formulas;
        for (int i = 0; i < 40; ++i) {
            timer.restart();
            worker.typeset(
                QStringLiteral("\\int_0^{%1} \\frac{x^2 + %1}{\\sqrt{1+x}}\\,dx = \\left(\\sum_{k} a_k\\right)").arg(i),
                true);
            formulas.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("typeset one display formula with an integral, a fraction, a root and a sum (median of 40) = "
                    "%.2f ms\n",
            median(formulas));
        std::vector<double> small;
        for (int i = 0; i < 40; ++i) {
            timer.restart();
            worker.typeset(QStringLiteral("x_{%1}^2").arg(i), false);
            small.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("typeset x_i^2 (median of 40) = %.2f ms\n", median(small));
        const QString code = benchCode(200);
        std::vector<double> blocks;
        for (int i = 0; i < 50; ++i) {
            timer.restart();
            const QList<CodeRun> runs = highlightCode(code, QStringLiteral("cpp"));
            blocks.push_back(timer.nsecsElapsed() / 1e6);
            if (runs.isEmpty()) {
                std::printf("no runs\n");
            }
        }
        std::printf("highlight 200 lines of C++ / median = %.2f ms (goal: under 10 ms)\n", median(blocks));
    }

    const QString note = benchNote();
    if (const QString path = qEnvironmentVariable("BENCH_WRITE_NOTE"); !path.isEmpty()) {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(note.toUtf8());
        }
        return 0;
    }
    const MarkdownRenderer renderer;
    QTextDocument document;
    QElapsedTimer first;
    first.start();
    buildLaidOut(renderer, note, document);
    // The first build asks the worker for every formula; wait for all answers.
    if (MathTypesetter::instance().isBusy()) {
        QEventLoop loop;
        QObject::connect(&MathTypesetter::instance(), &MathTypesetter::idle, &loop, &QEventLoop::quit);
        loop.exec();
    }
    std::printf("first build until every formula and colour arrived: %.0f ms\n", first.nsecsElapsed() / 1e6);
    std::vector<double> runs;
    std::vector<double> builds;
    std::vector<double> cpu;
    std::vector<double> floors;
    const QByteArray noteUtf8 = note.toUtf8();
    for (int i = 0; i < 15; ++i) {
        runs.push_back(buildLaidOut(renderer, note, document));
        builds.push_back(g_buildMs);
        cpu.push_back(g_cpuMs);
        floors.push_back(md4cToHtmlMs(noteUtf8, markdownParserFlags(renderer.options())));
    }
    std::printf("processor time of this thread: median %.1f ms\n", median(cpu));
    std::printf("of which the build with its layout: median %.1f ms\n", median(builds));
    if (qEnvironmentVariableIsSet("BENCH_PLAIN")) {
        MarkdownOptions plain;
        plain.math = false;
        plain.highlightCode = false;
        std::vector<double> plainRuns;
        for (int i = 0; i < 15; ++i) {
            plainRuns.push_back(buildLaidOut(MarkdownRenderer(plain), note, document));
        }
        std::printf("plain (no math, no colours): median %.1f ms\n", median(plainRuns));
    }

    // Long and deep texts, as a book chapter or a pasted page may hold, with the book reader's
    // switches.
    MarkdownOptions book;
    book.math = false;
    book.highlightCode = false;
    const MarkdownRenderer bookRenderer(book);
    const auto [shortList, longList] = medianBuildsInTurns(bookRenderer, benchList(2000), benchList(16000), 9);
    const auto [boundQuotes, deepQuotes]
        = medianBuildsInTurns(bookRenderer, QStringLiteral("> ").repeated(kMarkdownMaxNesting) + QStringLiteral("deep"),
            QStringLiteral("> ").repeated(8000) + QStringLiteral("deep"), 9);

    // A note's own renderer (math and code colours on), on texts past the nesting bound and on code.
    const auto [quotesSmall, quotesLarge]
        = medianBuildsInTurns(renderer, QStringLiteral(">").repeated(1 << 18) + QStringLiteral(" deep"),
            QStringLiteral(">").repeated(1 << 20) + QStringLiteral(" deep"), 5);
    const QString ampersands = QStringLiteral("&").repeated(63) + QLatin1Char('\n');
    const auto [ampersandsSmall, ampersandsLarge] = medianBuildsInTurns(renderer,
        QStringLiteral("```html\n") + ampersands.repeated(4096) + QStringLiteral(";\n```\n"),
        QStringLiteral("```html\n") + ampersands.repeated(16384) + QStringLiteral(";\n```\n"), 5);
    const QString codeBlock = QStringLiteral("```\nx\n```\n\n");
    const auto [blocksSmall, blocksLarge]
        = medianBuildsInTurns(renderer, codeBlock.repeated(4000), codeBlock.repeated(16000), 5);

    std::printf("list 16 000 items / 2 000 items = %.2f (goal: below 12); %.1f ms against %.1f ms\n",
        longList / shortList, longList, shortList);
    std::printf("quotes 8 000 deep / %d deep = %.2f (goal: below 2); %.1f ms against %.1f ms\n", kMarkdownMaxNesting,
        deepQuotes / boundQuotes, deepQuotes, boundQuotes);
    std::printf("nested quotes 4x/1x = %.2f (goal: below 6); %.1f ms against %.1f ms\n", quotesLarge / quotesSmall,
        quotesLarge, quotesSmall);
    std::printf("html & highlighted 4x/1x = %.2f (goal: below 6); %.1f ms against %.1f ms\n",
        ampersandsLarge / ampersandsSmall, ampersandsLarge, ampersandsSmall);
    std::printf("code blocks side by side 4x/1x = %.2f (goal: below 6); %.1f ms against %.1f ms\n",
        blocksLarge / blocksSmall, blocksLarge, blocksSmall);
    std::printf("render %lld KB / md4c to HTML = %.0f (goal: below 100); %.1f ms against %.2f ms, %.1f ms wall\n",
        qlonglong(noteUtf8.size() / 1024), median(cpu) / median(floors), median(cpu), median(floors), median(runs));

    // Formula answers placed, in turns; the notes' formulas are typeset by the worker meanwhile, its
    // answers never taken.
    const QString fewFormulas = benchFormulas(2500, 0);
    const QString manyFormulas = benchFormulas(10000, 2500);
    std::vector<double> fewPlacing;
    std::vector<double> manyPlacing;
    double longestStep = 0;
    for (int i = 0; i < 3; ++i) {
        const BenchPlacing few = placeAnswers(fewFormulas);
        const BenchPlacing many = placeAnswers(manyFormulas);
        fewPlacing.push_back(few.cpuMs);
        manyPlacing.push_back(many.cpuMs);
        longestStep = std::max({ longestStep, few.longestStepMs, many.longestStepMs });
    }
    std::printf("formula answers placed 10 000 / 2 500 = %.2f (goal: below 6); %.1f ms against %.1f ms\n",
        median(manyPlacing) / median(fewPlacing), median(manyPlacing), median(fewPlacing));
    std::printf("longest step placing formula answers / frame budget = %.2f (goal: below 1); %.2f ms of 16 ms\n",
        longestStep / 16, longestStep);
    return 0;
}
