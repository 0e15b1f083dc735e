// How long the note preview takes to turn a 50 KB note (20 cards, 10 image blocks, tables, code and
// math) into a laid-out document once its formulas, code colours and pictures are at hand.
//
// The floor is md4c's own reading of the same text into HTML, with the flags the preview's renderer
// passes: every preview parses the text at least that far, and a slower machine slows both. The two
// are timed in turns, in this thread's processor time (on a machine shared with other work, wall
// time also counts waits), and the goal is the ratio of their medians: below 100, where the preview
// took 61 to 81 times md4c (30 to 50 ms against 0.37 to 0.7 ms, as the load moved) on the machine
// that set it. 100 is the 30 ms the goal was in milliseconds before, where md4c takes 0.3 ms, and
// the renderer's own goal in bench_markdown_render.
#include "bench_md4c_floor.h"
#include "bench_stats.h"
#include "core/providers/providers.h"
#include "core/storage/storage_providers.h"
#include "features/notes/presentation/widgets/note_preview_builder.h"
#include "features/notes/presentation/widgets/note_preview_images.h"
#include "shared/markdown/markdown_renderer.h"
#include "shared/markdown/math/math_typesetter.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace kestrine;
using kestrine::bench::md4cToHtmlMs;
using kestrine::bench::median;
using kestrine::bench::threadCpuMs;

namespace {

QString previewBenchSection(int i, const QString& imageFolder)
{
    QString s = QStringLiteral(
        "## Part %1\n\nA paragraph with **strong**, *emphasis*, `code`, a [link](https://example.com/%1) "
        "and inline math $a_{%1}^2 + b^2 = c^2$ in a sentence long enough to wrap across lines.\n\n")
                    .arg(i);
    s += QStringLiteral(
        "| word | meaning | level |\n|:---|:---:|---:|\n| reading%1 | 阅读 | B1 |\n| writing | 写作 | B2 |\n\n")
             .arg(i);
    static const char* const kKinds[] = { "translation", "vocabulary", "analysis" };
    if (i < 20) {
        const QString kind = QLatin1String(kKinds[i % 3]);
        if (kind == QLatin1String("vocabulary")) {
            s += QStringLiteral("\n:::card vocabulary\n\n> take off / look up / put on\n\n- **take** /teɪk/ — 拿\n"
                                "- **look** /lʊk/ — 看\n:::\n\n");
        } else {
            s += QStringLiteral(
                "\n:::card %1\n\nThe translation of part %2, with $x^{%2}$ and a list:\n\n- **word** /wɜːd/ "
                "单词\n- **line** 行\n:::\n\n")
                     .arg(kind)
                     .arg(i);
        }
    }
    if (i % 2 == 0 && i < 20) {
        s += QStringLiteral("![figure %1](%2/figure%3.png \"shape=rounded;r=12;w=0.80\")\n\n")
                 .arg(i)
                 .arg(imageFolder)
                 .arg(i / 2);
    }
    static const char* const kCode[] = {
        "```cpp\nint sum(const std::vector<int>& values) {\n    int total = 0;\n    for (int v : values) total += v;\n"
        "    return total;\n}\n```\n\n",
        "```python\ndef mean(values):\n    return sum(values) / len(values) if values else 0.0\n```\n\n",
    };
    s += QString::fromUtf8(kCode[i % 2]);
    s += QStringLiteral("$$\\sum_{k=1}^{%1} k = \\frac{%1(%1+1)}{2}$$\n\n> A quote, number %1.\n\n").arg(i);
    return s;
}

QString previewBenchNote(const QString& imageFolder)
{
    QString note = QStringLiteral("# A long note\n\n");
    for (int i = 0; note.toUtf8().size() < 50 * 1024; ++i) {
        note += previewBenchSection(i, imageFolder);
    }
    return note;
}

double g_previewBuildMs = 0;
double g_previewCpuMs = 0;

double previewBuildLaidOut(NotePreviewImages& images, QTextDocument& document, const QString& note)
{
    document.setTextWidth(760);
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadCpuMs();
    NotePreviewBuilder::Input input;
    input.text = note;
    input.fontSize = 16;
    NotePreviewBuilder(&images).build(document, input);
    g_previewBuildMs = timer.nsecsElapsed() / 1e6;
    document.documentLayout()->documentSize();
    g_previewCpuMs = threadCpuMs() - cpuStart;
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    // The storage root of this run: a temporary home, so image files lie inside it.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("%s build\n", KESTRINE_BENCH_BUILD_TYPE);

    ProviderContainer container;
    const std::shared_ptr<AppPaths> paths = container.read(appPathsProvider);
    const QString root = QCoro::waitFor(paths->root());
    const QString folder = root + QStringLiteral("/images");
    QDir().mkpath(folder);
    for (int i = 0; i < 10; ++i) {
        QImage image(1200, 800, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 36, 120, 220));
        image.save(folder + QStringLiteral("/figure%1.png").arg(i));
    }
    const QString note = previewBenchNote(folder);

    NotePreviewImages images(&container);
    images.setNoteId(QStringLiteral("bench"));
    QTextDocument document;
    QElapsedTimer first;
    first.start();
    previewBuildLaidOut(images, document, note);
    // The first build asks for every formula and picture; wait for all of them.
    while (MathTypesetter::instance().isBusy() || images.isPending()) {
        QEventLoop loop;
        QObject::connect(&MathTypesetter::instance(), &MathTypesetter::idle, &loop, &QEventLoop::quit);
        QObject::connect(&images, &NotePreviewImages::settled, &loop, &QEventLoop::quit);
        if (MathTypesetter::instance().isBusy() || images.isPending()) {
            loop.exec();
        }
    }
    std::printf("first build until every formula and picture arrived: %.0f ms\n", first.nsecsElapsed() / 1e6);
    MarkdownOptions options;
    options.style = NotePreviewBuilder::bodyStyle(16, 0);
    options.math = !qEnvironmentVariableIsSet("BENCH_NO_MATH");
    options.highlightCode = !qEnvironmentVariableIsSet("BENCH_NO_CODE");
    const QByteArray noteUtf8 = note.toUtf8();
    constexpr int kRounds = 15;
    std::vector<double> runs;
    std::vector<double> builds;
    std::vector<double> cpu;
    std::vector<double> floors;
    for (int i = 0; i < kRounds; ++i) {
        runs.push_back(previewBuildLaidOut(images, document, note));
        builds.push_back(g_previewBuildMs);
        cpu.push_back(g_previewCpuMs);
        floors.push_back(md4cToHtmlMs(noteUtf8, markdownParserFlags(options)));
    }
    std::printf("processor time of this thread: median %.1f ms\n", median(cpu));
    std::printf("of which building the document before its layout: median %.1f ms (wall)\n", median(builds));
    {
        // The same text through the markdown renderer alone, for comparison.
        std::vector<double> plain;
        const MarkdownRenderer renderer(options);
        for (int i = 0; i < 15; ++i) {
            QTextDocument markdown;
            markdown.setTextWidth(760);
            QElapsedTimer timer;
            timer.start();
            renderer.renderDocument(markdown, note);
            markdown.documentLayout()->documentSize();
            plain.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("the same text as plain markdown: median %.1f ms\n", median(plain));
    }
    std::printf("preview %lld KB, 20 cards, 10 images / md4c to HTML = %.0f (goal: below 100); %.1f ms against %.2f ms "
                "(medians of %d turns, processor time), %.1f ms wall\n",
        qlonglong(noteUtf8.size() / 1024), median(cpu) / median(floors), median(cpu), median(floors), kRounds,
        median(runs));
    return 0;
}
