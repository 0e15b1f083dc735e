// What the notes library costs to list: a database of 10 000 notes in 200 nested folders, each note
// with its file. One round raises the refresh counter and waits until the folder tree and the note
// list of the largest folder hold their new values (the list reads the head of every listed note
// file to mark locked notes); another invalidates the folder tree alone.
//
// The floor of each is the same work by hand on the same files: the statements the providers run,
// through the sqlite3 C API on its own connection, each cell read into a value, and for the list the
// first 20 bytes of each of its 1 000 note files read with open/read/close and held against the
// lock marker, spread over as many threads as the list spreads them. Each provider round is followed
// by its floor's round, and the ratios are of the medians of the whole process's processor time
// (the providers' work runs on the database thread and the thread pool; on a machine shared with
// other work, wall time also counts the waits for a core and for the other threads to wake). The
// goals, a little above what the machine that set them saw: the refresh below 2 times its floor
// (1.5 to 1.75 there: the rows become list items with local times, and the tree is built), the
// folder tree alone below 2.5 times its two statements (0.9 to 2.1 there: its two statements are the
// larger part, and their time moved by a third from one run to the next on either side).
#include "bench_cpu_time.h"
#include "bench_stats.h"
#include "bench_widgets.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/session/learner_watcher.h"
#include "features/notes/data/note_crypto.h"
#include "features/notes/notes_providers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <QtConcurrent/QtConcurrentMap>
#include <qcoro/qcorotask.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <unistd.h>

using namespace kestrine;
using kestrine::bench::median;
using kestrine::bench::processCpuMs;

namespace {

constexpr int kFolders = 200;
constexpr int kNotes = 10'000;
constexpr int kLargestFolderNotes = 1'000;
constexpr int kRounds = 40;

QString g_notesFolder;

QCoro::Task<LocalNoteFileStore> benchNoteStore(Ref&)
{
    co_return LocalNoteFileStore(g_notesFolder);
}

// Folder i hangs below folder (i - 1) / 2: a tree eight levels deep. The largest folder is a leaf.
void seed(AppDatabase& db, qint64& largest)
{
    std::vector<FoldersCompanion> folders;
    for (int i = 0; i < kFolders; ++i) {
        folders.push_back(FoldersCompanion::insert({ .name = QStringLiteral("Folder %1").arg(i) },
            { .id = qint64(i + 1),
                .sortOrder = std::optional<qint64>(i % 7),
                .parentId = i == 0 ? std::nullopt : std::optional<qint64>((i - 1) / 2 + 1) }));
    }
    QCoro::waitFor(db.insertAll(std::move(folders)));
    largest = kFolders;
    std::vector<ArticlesCompanion> notes;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    for (int i = 0; i < kNotes; ++i) {
        const qint64 folder = i < kLargestFolderNotes ? largest : qint64(i % (kFolders - 1) + 1);
        const QString id = QStringLiteral("note-%1").arg(i, 5, 10, QLatin1Char('0'));
        notes.push_back(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
            { .title = std::optional<QString>(QStringLiteral("Reading note %1").arg(i)),
                .fileName = std::optional<QString>(id + QStringLiteral(".md")),
                .updatedTime = std::optional<QDateTime>(start.addSecs(i)),
                .folderId = std::optional<qint64>(folder),
                .syncId = std::optional<QString>(id) }));
        QFile file(QDir(g_notesFolder).filePath(id + QStringLiteral(".md")));
        file.open(QIODevice::WriteOnly);
        file.write(i % 10 == 0 ? (NoteCrypto::kMarker + QStringLiteral("\nsalt\nbody")).toUtf8()
                               : QStringLiteral("# Reading note %1\n\nSome text.\n").arg(i).toUtf8());
    }
    QCoro::waitFor(db.insertAll(std::move(notes)));
}

// One round's wall time and the whole process's processor time, in milliseconds.
struct RoundTime {
    double wallMs = 0;
    double cpuMs = 0;
};

// Times `work` from its start to its end.
template <class F> RoundTime timed(F work)
{
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = processCpuMs();
    work();
    return { double(timer.nsecsElapsed()) / 1e6, processCpuMs() - cpuStart };
}

// Raises the counter (or invalidates the tree alone) and runs the event loop until every watched
// provider has settled on a new value.
RoundTime timeRound(
    ProviderContainer& container, const LearnerKey& learner, bool treeOnly, qint64 largest, int& settled)
{
    settled = 0;
    const RoundTime time = timed([&] {
        if (treeOnly) {
            container.invalidate(foldersProvider(learner));
        } else {
            container.notifier(notesRefreshCounter).bump();
        }
        const int wanted = treeOnly ? 1 : 2;
        while (settled < wanted) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    });
    if (container.read(foldersProvider(learner)).value().size() != size_t(kFolders)
        || container.read(libraryItemsProvider({ learner, largest })).value().size() != size_t(kLargestFolderNotes)) {
        std::fprintf(stderr, "wrong result\n");
        std::abort();
    }
    return time;
}

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// Runs one statement by hand, reading every cell into a value; returns a sum of them.
qint64 rawStatement(sqlite3* db, const char* sql, qint64 bound)
{
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db);
    if (bound >= 0) {
        sqlite3_bind_int64(statement, 1, bound);
    }
    qint64 cells = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            if (sqlite3_column_type(statement, i) == SQLITE_TEXT) {
                const auto* text = static_cast<const QChar*>(sqlite3_column_text16(statement, i));
                cells += QString(text, sqlite3_column_bytes16(statement, i) / 2).size();
            } else {
                cells += sqlite3_column_int64(statement, i);
            }
        }
    }
    sqlite3_finalize(statement);
    return cells;
}

// The folder tree's statements by hand: the live folders and the live articles per folder.
qint64 rawTreeStatements(sqlite3* db)
{
    return rawStatement(db, "SELECT id, name, sort_order, parent_id FROM folders WHERE is_deleted = 0 ORDER BY id", -1)
        + rawStatement(db,
            "SELECT folder_id, count(*) FROM articles WHERE deleted_at IS NULL AND folder_id IS NOT NULL GROUP BY "
            "folder_id",
            -1);
}

// The list's statements by hand: the folder's name and its rows.
qint64 rawListStatements(sqlite3* db, qint64 largest)
{
    return rawStatement(db, "SELECT name FROM folders WHERE id = ?", largest)
        + rawStatement(db,
            "SELECT id, title, file_name, updated_time, folder_id, source_type, sync_id FROM articles "
            "WHERE folder_id = ? AND source_type NOT IN ('EPUB_BOOK', 'EPUB_CHAPTER') AND deleted_at IS NULL "
            "ORDER BY id",
            largest);
}

// What the list reads besides its statements: the head of every listed note file, held against the
// lock marker, in as many parts as the list makes (one per core, at most 8). Returns the locked ones.
int rawHeads(const std::vector<QByteArray>& paths)
{
    const QByteArray marker = NoteCrypto::kMarker.toUtf8();
    const size_t parts = size_t(std::clamp(QThread::idealThreadCount(), 1, 8));
    const size_t perPart = (paths.size() + parts - 1) / parts;
    std::vector<int> locked(parts, 0);
    std::vector<size_t> indices(parts);
    std::iota(indices.begin(), indices.end(), size_t(0));
    QtConcurrent::blockingMap(indices, [&](size_t part) {
        char head[20];
        for (size_t i = part * perPart; i < std::min(paths.size(), (part + 1) * perPart); ++i) {
            const int fd = ::open(paths[i].constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            const ssize_t got = ::read(fd, head, sizeof head);
            ::close(fd);
            locked[part] += got >= marker.size() && std::memcmp(head, marker.constData(), size_t(marker.size())) == 0;
        }
    });
    return std::accumulate(locked.begin(), locked.end(), 0);
}

struct RawSide {
    sqlite3* db = nullptr;
    qint64 largest = 0;
    std::vector<QByteArray> paths;
};

RoundTime rawRound(const RawSide& raw, bool treeOnly)
{
    qint64 sink = 0;
    const RoundTime time = timed([&] {
        sink += rawTreeStatements(raw.db);
        if (!treeOnly) {
            sink += rawListStatements(raw.db, raw.largest);
            sink += rawHeads(raw.paths) == kLargestFolderNotes / 10 ? 1 : -sink;
        }
    });
    if (sink <= 0) {
        std::fprintf(stderr, "wrong raw result\n");
        std::abort();
    }
    return time;
}

struct Series {
    std::vector<double> wall;
    std::vector<double> cpu;
    void add(const RoundTime& time)
    {
        wall.push_back(time.wallMs);
        cpu.push_back(time.cpuMs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_notesFolder = dir.filePath(QStringLiteral("notes"));
    QDir().mkpath(g_notesFolder);
    const QString path = dir.filePath(QStringLiteral("vellumix.sqlite"));
    auto db = std::make_shared<AppDatabase>(path);
    qint64 largest = 0;
    seed(*db, largest);

    RawSide raw;
    raw.largest = largest;
    check(sqlite3_open(path.toUtf8().constData(), &raw.db), raw.db);
    for (int i = 0; i < kLargestFolderNotes; ++i) {
        raw.paths.push_back(QFile::encodeName(
            QDir(g_notesFolder).filePath(QStringLiteral("note-%1.md").arg(i, 5, 10, QLatin1Char('0')))));
    }

    Series providers;
    Series statements;
    Series tree;
    Series treeStatements;
    {
        // The lists of the local learner, as the library's screens read them.
        ProviderContainer container(
            { appDatabaseProvider.overrideWithValue(db), localNoteFileStoreInitProvider.overrideWith(benchNoteStore),
                sessionControllerProvider.overrideWith([] { return std::make_unique<bench::LocalBenchSession>(); }) });
        QCoro::waitFor(container.future(sessionControllerProvider));
        const LearnerWatcher watcher(container, &app);
        const LearnerKey& learner = watcher.key();
        int settled = 0;
        const auto onSettled = [&settled](const auto&, const auto& next) {
            if (next.isData()) {
                ++settled;
            }
        };
        auto treeSubscription = container.listen(foldersProvider(learner), onSettled);
        auto list = container.listen(libraryItemsProvider({ learner, largest }), onSettled);
        while (settled < 2) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // Each side once before the clock, so that both find the files and pages in the cache.
        rawRound(raw, false);
        timeRound(container, learner, false, largest, settled);
        for (int i = 0; i < kRounds; ++i) {
            providers.add(timeRound(container, learner, false, largest, settled));
            statements.add(rawRound(raw, false));
            tree.add(timeRound(container, learner, true, largest, settled));
            treeStatements.add(rawRound(raw, true));
        }
    }
    sqlite3_close(raw.db);
    QCoro::waitFor(db->close());

    std::printf("%d notes in %d nested folders, list of the largest folder (%d notes), %d rounds in turns\n"
                "(medians: processor time of the process, wall time):\n",
        kNotes, kFolders, kLargestFolderNotes, kRounds);
    std::printf("  providers, from the refresh to both values       %6.2f ms, %6.2f ms\n"
                "  the same statements and file heads by hand      %6.2f ms, %6.2f ms\n"
                "  providers, the folder tree alone                %6.2f ms, %6.2f ms\n"
                "  the folder tree's two statements by hand        %6.2f ms, %6.2f ms\n",
        median(providers.cpu), median(providers.wall), median(statements.cpu), median(statements.wall),
        median(tree.cpu), median(tree.wall), median(treeStatements.cpu), median(treeStatements.wall));
    std::printf("folder tree of %d folders / its statements = %.2f (goal: below 2.5); %.2f ms against %.2f ms\n",
        kFolders, median(tree.cpu) / median(treeStatements.cpu), median(tree.cpu), median(treeStatements.cpu));
    std::printf("providers / (raw statements + file heads) = %.2f (goal: below 2); %.2f ms against %.2f ms\n",
        median(providers.cpu) / median(statements.cpu), median(providers.cpu), median(statements.cpu));
    return 0;
}
