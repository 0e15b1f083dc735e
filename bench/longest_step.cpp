// The interface's longest step while a note or a chapter of a hostile shape opens: what a learner
// pastes or imports (a long hash or separator line, a minified line, marks or brackets side by side,
// a wide table, a paragraph of bare addresses) against the same bytes as ordinary words, in the
// widgets that show them, in a window of 1440 x 900.
//
// A step is one event the application hands out (an open, a slice of a chapter, a part of the edit
// field's layout, a paint), in this thread's processor time, the longest of an opening until the
// event loop has been idle a while. Each shape is opened in the note's preview (built and laid out
// in the one step the preview takes), in the note's edit field (its text set, then laid out a part
// at a time by Qt) and in the book reader's chapter view (its first screens at once, the rest in
// slices), at 256 KB and at four times that. Per shape and widget it prints the longest step, the
// words' longest step and the growth at four times the size, and the peak memory the opening at four
// times the size added (the resident set's peak over what the process held before, its freed memory
// given back first), beside the words'. The goal: no shape's longest step past twice the words' of
// the same widget and size (2 ms allowed for a step that short), none growing past 6 at four times
// the size (linear work gives 4, work with the square 16), and no shape's peak past four times the
// words' (4 MB allowed); the figure is the longest step of all over a frame's budget (16.7 ms),
// beside the words', and the largest peak over the words'.
//
// Then notes as a learner opens them: a note file opened in the notes editor view
// (NotesEditorView::setNote, its preview and its edit field) and the same text as a chapter, for
// words, a minified code line, list items with formulas, a long table and a note of many pictures,
// at 256 KB and 1 MB (each the least of three opens). The goal: every such shape's longest step in
// the note view and the chapter view within two frames (33 ms) at both sizes, and not growing with
// the note (below 1.5 at four times the size; a step under 4 ms counts as 4).
#include "bench_widgets.h"

#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/session/learner_watcher.h"
#include "core/storage/platform_folders.h"
#include "core/storage/storage_providers.h"
#include "features/books/books_providers.h"
#include "features/books/presentation/book_chapter_images.h"
#include "features/books/presentation/book_chapter_view.h"
#include "features/notes/data/local_note_file_store.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "features/notes/presentation/widgets/note_preview_view.h"
#include "support/process_status.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>

#include <malloc.h>

using namespace kestrine;

namespace {

constexpr double kFrameBudgetMs = 1000.0 / 60;
constexpr qsizetype kBytes = 256 * 1024;
// A peak this small is the machine's (fonts loaded, a paint's buffers), not the shape's.
constexpr double kMemoryAllowedMb = 4;

double threadMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Times every event it hands out at the top level: each is one step of the interface's thread.
class SteppedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (_depth > 0) {
            return QApplication::notify(receiver, event);
        }
        ++_depth;
        const double start = threadMs();
        const int type = event->type();
        const bool result = QApplication::notify(receiver, event);
        const double step = threadMs() - start;
        longest = std::max(longest, step);
        // BENCH_TRACE: each step of a frame's budget or more, for a profile.
        if (measuring && step >= kFrameBudgetMs && qEnvironmentVariableIsSet("BENCH_TRACE")) {
            std::fprintf(stderr, "step %.1f ms: event %d to a %s %s\n", step, type,
                receiver ? receiver->metaObject()->className() : "?",
                receiver ? qPrintable(receiver->objectName()) : "");
        }
        --_depth;
        return result;
    }

    double longest = 0;
    bool measuring = false;

private:
    int _depth = 0;
};

SteppedApplication* steppedApp()
{
    return static_cast<SteppedApplication*>(QCoreApplication::instance());
}

// Hands `open` to the event loop as one step and runs the loop until it has been idle a while (the
// edit field's layout goes on from a timer); the longest step meanwhile.
double longestStepMs(const std::function<void()>& open)
{
    QCoreApplication::processEvents();
    steppedApp()->longest = 0;
    steppedApp()->measuring = true;
    QTimer::singleShot(0, open);
    QElapsedTimer idle;
    idle.start();
    double seen = -1;
    while (idle.elapsed() < 150) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (steppedApp()->longest != seen) {
            seen = steppedApp()->longest;
            idle.restart();
        }
    }
    steppedApp()->measuring = false;
    return steppedApp()->longest;
}

// The peak of the resident set while `open` runs and the event loop settles, over what the process
// held before, in MB. Freed memory is given back first, so what an earlier opening left for reuse
// does not hide this one's peak.
double peakAddedMb(const std::function<void()>& open)
{
    QCoreApplication::processEvents();
    malloc_trim(0);
    const long before = test::processStatusKb("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";
    longestStepMs(open);
    return double(test::processStatusKb("VmHWM") - before) / 1024;
}

struct Shape {
    const char* name;
    QString (*text)(qsizetype bytes);
    // The same bytes as words in the same place (a code line, a cell); plain words when none.
    QString (*words)(qsizetype bytes) = nullptr;
};

QString repeatedTo(const QString& piece, qsizetype bytes)
{
    return piece.repeated(std::max<qsizetype>(1, bytes / piece.toUtf8().size()));
}

QString words(qsizetype bytes)
{
    return repeatedTo(QStringLiteral("the reader walked along the quiet river and thought of words "), bytes);
}

QString fenced(const QString& line)
{
    return QStringLiteral("```\n") + line + QStringLiteral("\n```\n");
}

QString inACell(const QString& text)
{
    return QStringLiteral("| a |\n|---|\n| ") + text + QStringLiteral(" |\n");
}

// Links side by side, each to an address of its own.
QString distinctLinks(qsizetype bytes)
{
    QString text;
    for (int i = 0; text.size() < bytes; ++i) {
        text += QStringLiteral("[a](https://a.test/%1)").arg(i);
    }
    return text;
}

const Shape kShapes[] = {
    { "a line of \"&\"", [](qsizetype bytes) { return repeatedTo(QStringLiteral("&"), bytes); } },
    { "a line of one letter", [](qsizetype bytes) { return repeatedTo(QStringLiteral("a"), bytes); } },
    { "a fenced line of \"&\"", [](qsizetype bytes) { return fenced(repeatedTo(QStringLiteral("&"), bytes)); },
        [](qsizetype bytes) { return fenced(words(bytes)); } },
    { "\"[\" side by side", [](qsizetype bytes) { return repeatedTo(QStringLiteral("["), bytes); } },
    { "\"<b>\" left as text", [](qsizetype bytes) { return repeatedTo(QStringLiteral("<b>"), bytes); } },
    { "\"*a_\" side by side", [](qsizetype bytes) { return repeatedTo(QStringLiteral("*a_"), bytes); } },
    { "\"a**b\" side by side", [](qsizetype bytes) { return repeatedTo(QStringLiteral("a**b"), bytes); } },
    { "escaped pipes in a cell", [](qsizetype bytes) { return inACell(repeatedTo(QStringLiteral("\\|"), bytes)); },
        [](qsizetype bytes) { return inACell(words(bytes)); } },
    { "a table of many columns",
        [](qsizetype bytes) {
            const qsizetype columns = bytes / 6;
            return QStringLiteral("|a").repeated(columns) + "|\n" + QStringLiteral("|-").repeated(columns) + "|\n"
                + QStringLiteral("|a").repeated(columns) + "|\n";
        } },
    { "bare addresses", [](qsizetype bytes) { return repeatedTo(QStringLiteral(" www.a.b"), bytes); } },
    { "\"`a`b\" in a cell", [](qsizetype bytes) { return inACell(repeatedTo(QStringLiteral("`a`b"), bytes)); },
        [](qsizetype bytes) { return inACell(words(bytes)); } },
    { "\"a**b\" in a cell", [](qsizetype bytes) { return inACell(repeatedTo(QStringLiteral("a**b"), bytes)); },
        [](qsizetype bytes) { return inACell(words(bytes)); } },
    { "links in a cell", [](qsizetype bytes) { return inACell(distinctLinks(bytes)); },
        [](qsizetype bytes) { return inACell(words(bytes)); } },
    { "links in a paragraph", distinctLinks },
    // Grapheme clusters longer than a line: one base and its marks, or joiners, or pictographs joined.
    { "a base and acute accents",
        [](qsizetype bytes) { return QStringLiteral("a") + repeatedTo(QStringLiteral("\u0301"), bytes); } },
    { "a base and joiners",
        [](qsizetype bytes) { return QStringLiteral("a") + repeatedTo(QStringLiteral("\u200D"), bytes); } },
    { "pictographs joined",
        [](qsizetype bytes) {
            return repeatedTo(QStringLiteral("\U0001F469\u200D"), bytes) + QStringLiteral("\U0001F469");
        } },
    { "64 marks on every base",
        [](qsizetype bytes) { return repeatedTo(QStringLiteral("a") + QString(64, QChar(0x0301)), bytes); } },
    { "\"a\u05D0\" side by side", [](qsizetype bytes) { return repeatedTo(QStringLiteral("a\u05D0"), bytes); } },
};

// Notes as learners write them, to about `bytes` bytes.
struct NoteShape {
    const char* name;
    QString (*text)(qsizetype bytes);
};

QString noteOf(
    qsizetype bytes, const std::function<QString(int)>& piece, const QString& start = QStringLiteral("# 读书笔记\n\n"))
{
    QString text = start;
    for (int i = 0; text.size() * 2 < bytes; ++i) {
        text += piece(i);
    }
    return text;
}

const NoteShape kNoteShapes[] = {
    { "words",
        [](qsizetype bytes) {
            return noteOf(bytes, [](int i) {
                return QStringLiteral("Paragraph %1 walks along the quiet river and thinks of words, their sound and "
                                      "their meaning, and of a book left at home on the table by the window.\n\n")
                    .arg(i);
            });
        } },
    { "a minified code line",
        [](qsizetype bytes) {
            return QStringLiteral("```js\n")
                + repeatedTo(
                    QStringLiteral("var a=function(b,c){return b+c*2};if(a(1,2)>2){console.log(\"x\",a)}"), bytes)
                + QStringLiteral("\n```\n");
        } },
    { "list items with formulas",
        [](qsizetype bytes) {
            return noteOf(bytes, [](int i) {
                return QStringLiteral("- 第 %1 项：$x_{%2}^{2} + y_{%2} = z$，于是 $\\frac{a_{%2}}{b}$ 收敛\n")
                    .arg(i)
                    .arg(i % 40);
            });
        } },
    { "a long table",
        [](qsizetype bytes) {
            return noteOf(
                bytes,
                [](int i) { return QStringLiteral("| word%1 | 一个意思 | An example sentence of row %1. |\n").arg(i); },
                QStringLiteral("| 单词 | 释义 | 例句 |\n|---|---|---|\n"));
        } },
    { "a note of many pictures",
        [](qsizetype bytes) {
            return noteOf(bytes,
                [](int i) { return QStringLiteral("![图 %1](p%2.png)\n\n图 %1 的说明文字。\n\n").arg(i).arg(i % 8); });
        } },
};

// One key in the middle of the edit field's text, its layout after it: the longest step.
double keyStepMs(NoteEditField* field, const QString& text)
{
    field->setNoteText(text);
    longestStepMs([] {});
    return longestStepMs([field] {
        field->setNoteCursor(NoteCursor::collapsed(int(field->noteText().size() / 2)));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
        QCoreApplication::sendEvent(field, &press);
    });
}

struct Widgets {
    NotePreviewView* preview = nullptr;
    NoteEditField* field = nullptr;
    BookChapterView* chapter = nullptr;
};

struct Figures {
    double hostile[2] = {};
    double words[2] = {};
    // The peak memory added at four times the size, in MB.
    double hostilePeak = 0;
    double wordsPeak = 0;
};

// The longest step in the note view and the chapter view, at each size, over all shapes.
struct Goal {
    double longest[2] = {};
    double growth = 0;

    void add(const std::array<double, 2>& steps)
    {
        longest[0] = std::max(longest[0], steps[0]);
        longest[1] = std::max(longest[1], steps[1]);
        growth = std::max(growth, steps[1] / std::max(steps[0], 4.0));
    }
};

QByteArray benchPicture(int index)
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(index * 45, 120, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    SteppedApplication app(argc, argv);
    const bench::LocalBenchStorage storage;
    ProviderContainer container(storage.overrides());
    QCoro::waitFor(container.future(sessionControllerProvider));

    QWidget window;
    window.resize(1440, 900);
    auto* layout = new QVBoxLayout(&window);
    Widgets widgets;
    widgets.preview = new NotePreviewView(&container, nullptr, &window);
    widgets.field = new NoteEditField(&window);
    auto* images = new BookChapterImages(&container, 1, &window);
    const LearnerWatcher learner(container, &app);
    images->setLocalBook(container.read(materialLocalServiceProvider(learner.key())));
    widgets.chapter = new BookChapterView(&container, images, &window);
    layout->addWidget(widgets.preview);
    layout->addWidget(widgets.field);
    layout->addWidget(widgets.chapter);
    window.show();
    QCoreApplication::processEvents();

    const struct {
        const char* name;
        std::function<void(const QString&)> open;
    } ways[] = {
        { "note view", [&](const QString& text) { widgets.preview->setNote(QStringLiteral("bench"), text); } },
        { "edit field", [&](const QString& text) { widgets.field->setNoteText(text); } },
        { "chapter view",
            [&](const QString& text) {
                PublicBookChapter chapter { .id = 1, .materialId = 1, .title = QStringLiteral("c"), .sortOrder = 1 };
                chapter.content = text;
                widgets.chapter->showChapter(chapter, 0, 1);
            } },
    };
    const auto clear = [&] {
        widgets.preview->setNote(QStringLiteral("bench"), QString());
        widgets.field->setNoteText(QString());
        widgets.chapter->showChapter(PublicBookChapter {}, 0, 1);
        QCoreApplication::processEvents();
    };

    std::printf("build type: %s\n", KESTRINE_BENCH_BUILD_TYPE);
    std::printf("window 1440x900, three widgets stacked; sizes %lld KB and four times that; steps in ms\n",
        qlonglong(kBytes / 1024));
    double worstRatio = 0;
    double worstGrowth = 0;
    double worstMemory = 0;
    double longest = 0;
    double longestWords = 0;
    // A shape or a widget alone, for a profile: BENCH_SHAPE and BENCH_WIDGET, a part of its name.
    const QString onlyShape = qEnvironmentVariable("BENCH_SHAPE");
    const QString onlyWidget = qEnvironmentVariable("BENCH_WIDGET");
    for (const Shape& shape : kShapes) {
        for (const auto& way : ways) {
            if (!QString::fromUtf8(shape.name).contains(onlyShape)
                || !QString::fromUtf8(way.name).contains(onlyWidget)) {
                continue;
            }
            Figures figures;
            for (int size = 0; size < 2; ++size) {
                const qsizetype bytes = kBytes * (size ? 4 : 1);
                const QString hostile = shape.text(bytes);
                const QString plain = shape.words ? shape.words(bytes) : words(hostile.toUtf8().size());
                clear();
                figures.words[size] = longestStepMs([&] { way.open(plain); });
                clear();
                figures.hostile[size] = longestStepMs([&] { way.open(hostile); });
                if (size == 1) {
                    clear();
                    figures.wordsPeak = peakAddedMb([&] { way.open(plain); });
                    clear();
                    figures.hostilePeak = peakAddedMb([&] { way.open(hostile); });
                }
            }
            const double ratio = figures.hostile[1] / std::max(figures.words[1], 2.0);
            const double growth = figures.hostile[1] / std::max(figures.hostile[0], 2.0);
            const double memory = figures.hostilePeak / std::max(figures.wordsPeak, kMemoryAllowedMb);
            worstRatio = std::max(worstRatio, ratio);
            worstGrowth = std::max(worstGrowth, growth);
            worstMemory = std::max(worstMemory, memory);
            longest = std::max(longest, figures.hostile[1]);
            longestWords = std::max(longestWords, figures.words[1]);
            std::printf("%-26s %-12s %8.1f %8.1f | words %8.1f %8.1f | / words %.2f, growth %.1f | peak %6.1f MB, "
                        "words %6.1f MB\n",
                shape.name, way.name, figures.hostile[0], figures.hostile[1], figures.words[0], figures.words[1], ratio,
                growth, figures.hostilePeak, figures.wordsPeak);
            std::fflush(stdout);
        }
    }
    // A key in a long run costs what a key in words costs: a run's breaks stay where they are but
    // near the key.
    double worstKeyRatio = 0;
    if (onlyShape.isEmpty() || QStringLiteral("a key").contains(onlyShape)) {
        for (const qsizetype bytes : { kBytes, 4 * kBytes }) {
            const double run = keyStepMs(widgets.field, repeatedTo(QStringLiteral("0123456789abcdef"), bytes));
            const double plain = keyStepMs(widgets.field, words(bytes));
            worstKeyRatio = std::max(worstKeyRatio, run / std::max(plain, 2.0));
            std::printf("%-26s %-12s %8lld KB %8.1f | words %8.1f\n", "a key in a long run", "edit field",
                qlonglong(bytes / 1024), run, plain);
        }
        clear();
    }
    std::printf("a key in a long run / a key in words = %.2f (goal: below 2)\n", worstKeyRatio);
    clear();
    std::printf("worst step / the words' step %.2f, worst growth at 4x %.1f\n", worstRatio, worstGrowth);

    // Notes opened as a learner opens them.
    Goal goal;
    // Each in the whole window.
    auto* editor = new NotesEditorView(&container, nullptr, &window);
    layout->addWidget(editor);
    widgets.preview->hide();
    widgets.field->hide();
    const auto showOnly = [&](QWidget* shown) {
        editor->setVisible(shown == editor);
        widgets.chapter->setVisible(shown == widgets.chapter);
        QCoreApplication::processEvents();
    };
    const LocalNoteFileStore store(QCoro::waitFor(container.read(appPathsProvider)->notes()));
    for (int picture = 0; picture < 8; ++picture) {
        for (const char* note : { "256", "1024" }) {
            QCoro::waitFor(store.saveAttachment(QStringLiteral("note-%1").arg(QLatin1String(note)),
                QStringLiteral("p%1.png").arg(picture), benchPicture(picture)));
        }
    }
    QCoro::waitFor(store.save(QStringLiteral("small"), QStringLiteral("small")));
    const auto openNote = [&](const QString& id) {
        editor->setNote(id, std::nullopt);
        while (editor->session()->isLoading()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    };
    for (const NoteShape& shape : kNoteShapes) {
        if (!QString::fromUtf8(shape.name).contains(onlyShape)) {
            continue;
        }
        std::array<double, 2> note {};
        std::array<double, 2> chapter {};
        for (int size = 0; size < 2; ++size) {
            const qsizetype bytes = kBytes * (size ? 4 : 1);
            const QString text = shape.text(bytes);
            const QString id = QStringLiteral("note-%1").arg(size ? 1024 : 256);
            QCoro::waitFor(store.save(id, text));
            note[size] = chapter[size] = 1e9;
            for (int round = 0; round < 3; ++round) {
                if (QStringLiteral("note view").contains(onlyWidget)) {
                    showOnly(editor);
                    openNote(QStringLiteral("small"));
                    note[size] = std::min(note[size], longestStepMs([&] { editor->setNote(id, std::nullopt); }));
                }
                if (QStringLiteral("chapter view").contains(onlyWidget)) {
                    showOnly(widgets.chapter);
                    clear();
                    chapter[size] = std::min(chapter[size], longestStepMs([&] { ways[2].open(text); }));
                }
            }
        }
        for (const auto& [widget, steps] :
            { std::pair { "note view", &note }, std::pair { "chapter view", &chapter } }) {
            if (!QString::fromUtf8(widget).contains(onlyWidget)) {
                continue;
            }
            goal.add(*steps);
            std::printf("%-26s %-12s %8.1f %8.1f | growth %.2f (a note file opened, least of three)\n", shape.name,
                widget, (*steps)[0], (*steps)[1], (*steps)[1] / std::max((*steps)[0], 4.0));
            std::fflush(stdout);
        }
    }
    openNote(QStringLiteral("small"));
    std::printf("longest step / frame budget = %.1f against %.1f for the same bytes as words; growth at 4x %.1f; "
                "peak memory / the words' %.1f (goal: within 2x the words' step, growth below 6, memory within 4x)\n",
        longest / kFrameBudgetMs, longestWords / kFrameBudgetMs, worstGrowth, worstMemory);
    std::printf("longest step in the note view and the chapter view = %.1f ms at %lld KB, %.1f ms at %lld KB; "
                "growth at 4x %.2f (goal: within 33 ms at both sizes, growth below 1.5)\n",
        goal.longest[0], qlonglong(kBytes / 1024), goal.longest[1], qlonglong(4 * kBytes / 1024), goal.growth);
    delete editor;
    container.flushDisposals();
    QCoro::waitFor(storage.db->close());
    return 0;
}
