// What the notes library costs to list: a database of 10 000 notes in 200 nested folders, each note
// with its file. One round raises the refresh counter and waits until the folder tree and the note
// list of the largest folder hold their new values (the list reads the head of every listed note
// file to mark locked notes). The same statements run through the sqlite3 C API on the same file
// give the floor. The goals: the providers stay within twice the raw statements, and the folder tree
// alone takes below 50 ms.
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "features/notes/data/note_crypto.h"
#include "features/notes/notes_providers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace kestrine;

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double best(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// Raises the counter (or invalidates the tree alone) and runs the event loop until every watched
// provider has settled on a new value.
double timeRound(ProviderContainer& container, bool treeOnly, qint64 largest, int& settled)
{
    settled = 0;
    QElapsedTimer timer;
    timer.start();
    if (treeOnly) {
        container.invalidate(foldersProvider);
    } else {
        container.notifier(notesRefreshCounter).bump();
    }
    const int wanted = treeOnly ? 1 : 2;
    while (settled < wanted) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (container.read(foldersProvider).value().size() != size_t(kFolders)
        || container.read(libraryItemsProvider(largest)).value().size() != size_t(kLargestFolderNotes)) {
        std::fprintf(stderr, "wrong result\n");
        std::abort();
    }
    return ms;
}

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// The provider's statements by hand: the live folders, the live articles per folder, the folder
// row of the list and the list's rows, each read into values.
double rawRound(sqlite3* db, qint64 largest)
{
    QElapsedTimer timer;
    timer.start();
    const auto run = [db](const char* sql, qint64 bound) {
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
    };
    const char* folders = "SELECT id, name, sort_order, parent_id FROM folders WHERE is_deleted = 0 ORDER BY id";
    const char* articles
        = "SELECT id, title, file_name, updated_time, folder_id, source_type, sync_id FROM articles "
          "WHERE folder_id = ? AND source_type NOT IN ('EPUB_BOOK', 'EPUB_CHAPTER') AND deleted_at IS NULL "
          "ORDER BY id";
    qint64 sink = run(folders, -1);
    sink += run("SELECT folder_id, count(*) FROM articles WHERE deleted_at IS NULL AND folder_id IS NOT NULL GROUP BY "
                "folder_id",
        -1);
    sink += run(
        ("SELECT " + FoldersTable::info().selectList() + " FROM folders WHERE id = ? LIMIT 2").toUtf8().constData(),
        largest);
    sink += run(articles, largest);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (sink == 0) {
        std::abort();
    }
    return ms;
}

// What the list must read besides the statements: the head of every listed note file, by hand.
double rawHeadsRound()
{
    QElapsedTimer timer;
    timer.start();
    qint64 sink = 0;
    char head[20];
    for (int i = 0; i < kLargestFolderNotes; ++i) {
        const QByteArray path = QFile::encodeName(
            QDir(g_notesFolder).filePath(QStringLiteral("note-%1.md").arg(i, 5, 10, QLatin1Char('0'))));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            sink += ::read(fd, head, sizeof head);
            ::close(fd);
        }
    }
    if (sink == 0) {
        std::abort();
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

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

    std::vector<double> providerMs;
    std::vector<double> treeMs;
    {
        ProviderContainer container(
            { appDatabaseProvider.overrideWithValue(db), localNoteFileStoreInitProvider.overrideWith(benchNoteStore) });
        int settled = 0;
        const auto onSettled = [&settled](const auto&, const auto& next) {
            if (next.isData()) {
                ++settled;
            }
        };
        auto tree = container.listen(foldersProvider, onSettled);
        auto list = container.listen(libraryItemsProvider(largest), onSettled);
        while (settled < 2) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        for (int i = 0; i < kRounds; ++i) {
            providerMs.push_back(timeRound(container, false, largest, settled));
            treeMs.push_back(timeRound(container, true, largest, settled));
        }
    }

    sqlite3* raw = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &raw), raw);
    std::vector<double> rawMs;
    std::vector<double> headsMs;
    for (int i = 0; i < kRounds; ++i) {
        rawMs.push_back(rawRound(raw, largest));
        headsMs.push_back(rawHeadsRound());
    }
    sqlite3_close(raw);
    QCoro::waitFor(db->close());

    // Best of the rounds: a shared machine adds its own delays to single rounds; medians for reference.
    const double providers = best(providerMs);
    const double statements = best(rawMs);
    std::printf("%d notes in %d nested folders, list of the largest folder (%d notes), %d rounds (best, median):\n"
                "  providers, from the refresh to both values  %.2f ms, %.2f ms\n"
                "  the same statements in raw SQLite           %.2f ms, %.2f ms\n",
        kNotes, kFolders, kLargestFolderNotes, kRounds, providers, median(providerMs), statements, median(rawMs));
    std::printf("  the %d note file heads read by hand          %.2f ms, %.2f ms\n"
                "  providers / (raw statements + file heads) = %.2f\n",
        kLargestFolderNotes, best(headsMs), median(headsMs), providers / (statements + best(headsMs)));
    std::printf("folder tree of %d folders = %.2f ms (goal: below 50 ms)\n", kFolders, best(treeMs));
    std::printf("providers / raw statements = %.2f (goal: below 2)\n", providers / statements);
    return 0;
}
