// What the notes library page costs on screen: a library of 10 000 notes in 200 folders (20 top
// folders of 9 sub-folders each), 1 000 of the notes in the first top folder. One round raises the
// refresh counter (so every list is read again), creates the page at 1440x900 and waits until its
// folder tree has been painted with the folders; then it expands the largest folder and waits until
// the tree has been painted with its notes.
//
// Each step is held against the same window painted again with nothing changed, right after it (so
// the two take turns and a busy moment of the machine meets both): a step cannot cost less than the
// paint of the page it leads to. Both sides are wall times: the lists are read on the database's
// worker and the note files' heads on a pool of workers, beside the interface thread, so the
// processor time of the process (printed too) adds up work spread over several cores. Each step and
// each repaint starts once the workers have been quiet for a moment, so none of them shares the
// machine with what the one before set going. The goal: each step below 5 times the repaint (the
// slower was 2.7 to 3.4 in the runs that set it), so the closing line gives the slower of the two.
#include "bench_floor.h"
#include "bench_stats.h"
#include "bench_widgets.h"
#include "core/navigation/page_context.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/library/notes_left_panel.h"
#include "features/notes/presentation/library/notes_library_page.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/library/notes_row_list.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>

using namespace kestrine;

namespace {

constexpr int kLibraryBenchTopFolders = 20;
constexpr int kLibraryBenchSubFolders = 9;
constexpr int kLibraryBenchNotes = 10'000;
constexpr int kLibraryBenchLargest = 1'000;
constexpr int kLibraryBenchRounds = 40;

QString g_libraryBenchNotes;

QCoro::Task<LocalNoteFileStore> libraryBenchStore(Ref&)
{
    co_return LocalNoteFileStore(g_libraryBenchNotes);
}

// Returns the id of the largest folder.
qint64 libraryBenchSeed(AppDatabase& db)
{
    std::vector<FoldersCompanion> folders;
    std::vector<qint64> ids;
    qint64 next = 1;
    for (int top = 0; top < kLibraryBenchTopFolders; ++top) {
        const qint64 topId = next++;
        ids.push_back(topId);
        folders.push_back(FoldersCompanion::insert(
            { .name = QStringLiteral("Top %1").arg(top) }, { .id = topId, .sortOrder = std::optional<qint64>(top) }));
        for (int sub = 0; sub < kLibraryBenchSubFolders; ++sub) {
            const qint64 id = next++;
            ids.push_back(id);
            folders.push_back(FoldersCompanion::insert({ .name = QStringLiteral("Sub %1.%2").arg(top).arg(sub) },
                { .id = id, .sortOrder = std::optional<qint64>(sub), .parentId = std::optional<qint64>(topId) }));
        }
    }
    QCoro::waitFor(db.insertAll(std::move(folders)));
    std::vector<ArticlesCompanion> notes;
    for (int i = 0; i < kLibraryBenchNotes; ++i) {
        const qint64 folder = i < kLibraryBenchLargest ? ids.front() : ids[size_t(1 + i % (int(ids.size()) - 1))];
        const QString id = QStringLiteral("bench-%1").arg(i);
        notes.push_back(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
            { .title = std::optional<QString>(QStringLiteral("Library note %1").arg(i)),
                .fileName = std::optional<QString>(id + QStringLiteral(".md")),
                .updatedTime = std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(1'700'000'000 + i)),
                .folderId = std::optional<qint64>(folder) }));
        QFile file(QDir(g_libraryBenchNotes).filePath(id + QStringLiteral(".md")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QStringLiteral("# Library note %1\n\ntext\n").arg(i).toUtf8());
        }
    }
    QCoro::waitFor(db.insertAll(std::move(notes)));
    return ids.front();
}

// Runs the event loop until the tree holds a row that `match` takes and has been painted since.
void libraryBenchWait(
    NotesRowList* list, bench::PaintCounter& paints, const std::function<bool(const NotesRow&)>& match)
{
    const auto holds = [&] { return std::any_of(list->rows().begin(), list->rows().end(), match); };
    while (!holds()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const int before = paints.paints;
    list->viewport()->repaint();
    while (paints.paints == before) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Waits until the workers (the database's, the pool reading note files) have been quiet for 20 ms
// and the interface has taken their answers, so that a step or the floor does not share the
// machine with what the one before set going.
void libraryBenchSettle()
{
    for (;;) {
        QThreadPool::globalInstance()->waitForDone();
        const double others = bench::processCpuMs() - bench::threadCpuMs();
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 20) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (bench::processCpuMs() - bench::threadCpuMs() - others < 0.5
            && QThreadPool::globalInstance()->activeThreadCount() == 0) {
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_libraryBenchNotes = dir.filePath(QStringLiteral("notes"));
    QDir().mkpath(g_libraryBenchNotes);
    auto db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("vellumix.sqlite")));
    const qint64 largest = libraryBenchSeed(*db);

    std::vector<double> paintedMs;
    std::vector<double> expandedMs;
    std::vector<double> paintedCpuMs;
    std::vector<double> expandedCpuMs;
    std::vector<double> repaintMs;
    std::vector<double> repaintCpuMs;
    {
        ProviderContainer container(
            { appDatabaseProvider.overrideWithValue(db), localNoteFileStoreInitProvider.overrideWith(libraryBenchStore),
                sessionControllerProvider.overrideWith([] { return std::make_unique<bench::LocalBenchSession>(); }) });
        QWidget window;
        window.resize(1440, 900);
        window.show();
        // The floor: the whole window painted again, nothing changed, once the step's work on the
        // workers (the note files' heads) has ended.
        const auto repaint = [&] {
            libraryBenchSettle();
            const bench::Stopwatch watch(true);
            window.repaint();
            repaintMs.push_back(watch.wallMs());
            repaintCpuMs.push_back(watch.cpuMs());
        };
        for (int round = 0; round < kLibraryBenchRounds; ++round) {
            container.notifier(notesRefreshCounter).bump();
            libraryBenchSettle();
            bench::Stopwatch watch(true);
            auto* page = new NotesLibraryPage(PageContext { &container, nullptr, nullptr }, &window);
            page->resize(window.size());
            page->show();
            NotesRowList* tree = page->leftPanel()->list();
            bench::PaintCounter paints;
            tree->viewport()->installEventFilter(&paints);
            libraryBenchWait(tree, paints, [](const NotesRow& r) { return r.kind == NotesRow::Kind::Folder; });
            paintedMs.push_back(watch.wallMs());
            paintedCpuMs.push_back(watch.cpuMs());
            repaint();

            libraryBenchSettle();
            watch = bench::Stopwatch(true);
            page->state()->update([&] { page->state()->_expandedFolderIds.insert(largest); });
            libraryBenchWait(tree, paints, [](const NotesRow& r) { return r.kind == NotesRow::Kind::Note; });
            expandedMs.push_back(watch.wallMs());
            expandedCpuMs.push_back(watch.cpuMs());
            repaint();
            delete page;
            QCoreApplication::processEvents();
        }
    }
    QCoro::waitFor(db->close());

    std::printf("%d notes in %d folders, largest folder %d notes, %d rounds, build %s (medians):\n", kLibraryBenchNotes,
        kLibraryBenchTopFolders * (1 + kLibraryBenchSubFolders), kLibraryBenchLargest, kLibraryBenchRounds,
        KESTRINE_BENCH_BUILD_TYPE);
    const double floorMs = bench::median(repaintMs);
    const double painted = bench::median(paintedMs) / floorMs;
    const double expanded = bench::median(expandedMs) / floorMs;
    std::printf("  tree painted %.1f ms (%.1f times the repaint), %.1f ms processor time\n", bench::median(paintedMs),
        painted, bench::median(paintedCpuMs));
    std::printf("  expanded largest folder %.1f ms (%.1f times the repaint), %.1f ms processor time\n",
        bench::median(expandedMs), expanded, bench::median(expandedCpuMs));
    std::printf(
        "  plain repaint of the same window %.2f ms, %.2f ms processor time\n", floorMs, bench::median(repaintCpuMs));
    const bool paintedSlower = painted >= expanded;
    std::printf("library page, slower step (%s) / plain repaint = %.1f (goal: below 5); %.1f ms against %.2f ms\n",
        paintedSlower ? "tree painted" : "expanded", std::max(painted, expanded),
        bench::median(paintedSlower ? paintedMs : expandedMs), floorMs);
    return 0;
}
