/*
 * Reads the library's lists of notes, books and folders from the `articles` and `folders` tables
 * and shapes them for display. The list queries build a condition, run it on the database worker's
 * connection and get back plain rows; `toLibraryItems` later turns such rows into items on the
 * thread pool, where it also asks the file store whether each note is encrypted. Folders take
 * another path: their rows and article counts are read together and joined in memory by
 * `buildFolderTree`. No state is kept between calls, so each result shows the database as it was
 * when its queries ran.
 */
#include "features/notes/data/notes_library_queries.h"

#include "core/async/run_on_worker.h"
#include "core/persistence/app_database.h"
#include "core/persistence/connection.h"
#include "core/persistence/single_row.h"
#include "core/text/text_util.h"
#include "features/notes/domain/note_file_name.h"

#include <QThread>

#include <QtConcurrent/QtConcurrentMap>
#include <ctime>

#include <algorithm>
#include <numeric>
#include <set>
#include <tuple>

namespace kestrine {

namespace {

const QString kEpubBook = QStringLiteral("EPUB_BOOK");
const QString kEpubChapter = QStringLiteral("EPUB_CHAPTER");
const QString kNoteFileSuffix = QStringLiteral(".md");
// Lists shorter than this are mapped on one thread.
constexpr size_t kLibraryParallelFrom = 64;

// A deleted article keeps its row with `deleted_at` set, so a list that leaves this condition out
// shows deleted notes. The raw count queries below spell out the same test in SQL and have to
// change along with it.
Expr libraryLive()
{
    return ArticlesTable::deletedAt.isNull();
}

Expr libraryNotBookOrChapter()
{
    return ArticlesTable::sourceType.isNotIn({ kEpubBook, kEpubChapter });
}

// The list columns of the rows `where` selects, in `order`, on the worker's connection. Only these
// columns are read: every time column read as a date costs a time-zone lookup.
std::vector<NoteListRow> libraryReadRows(Connection& connection, const Expr& where, const QString& order)
{
    // The column order is a contract: the indexes 0 to 6 below follow it. `order` goes into the
    // statement as it stands, so callers pass fixed column names, while values travel in
    // `where.args`.
    const QString sql
        = QStringLiteral(
              "SELECT id, title, file_name, updated_time, folder_id, source_type, sync_id FROM articles WHERE ")
        + where.sql + QStringLiteral(" ORDER BY ") + order;
    const SqlResult result = connection.query(sql, where.args);
    // NULL stays apart from an empty text or a zero, because `toLibraryItem` falls back to the row
    // id only when the file name is missing.
    const auto text = [](const SqlValue& v) { return v.isNull() ? std::nullopt : std::optional<QString>(v.toText()); };
    const auto integer = [](const SqlValue& v) { return v.isNull() ? std::nullopt : std::optional<qint64>(v.toInt()); };
    std::vector<NoteListRow> rows;
    rows.reserve(size_t(result.size()));
    for (const SqlRow& row : result) {
        rows.push_back({ row.value(0).toInt(), text(row.value(1)), text(row.value(2)), integer(row.value(3)),
            integer(row.value(4)), row.value(5).toText(), text(row.value(6)) });
    }
    return rows;
}

QCoro::Task<std::vector<NoteListRow>> librarySelectRows(std::shared_ptr<AppDatabase> db, Expr where, QString order)
{
    std::function<std::vector<NoteListRow>(Connection&)> reading
        = [where = std::move(where), order = std::move(order)](
              Connection& c) { return libraryReadRows(c, where, order); };
    auto running = db->run(std::move(reading));
    co_return co_await std::move(running);
}

// Ordering by id also decides which duplicate survives: `dropDuplicates` keeps the first row it
// meets, hence the one with the lowest id.
QCoro::Task<std::vector<NoteListRow>> librarySelectArticles(std::shared_ptr<AppDatabase> db, Expr where)
{
    auto selecting = librarySelectRows(std::move(db), std::move(where), QStringLiteral("id"));
    co_return co_await std::move(selecting);
}

// The live articles of every folder id, whatever their source type.
QHash<qint64, qint64> libraryCountsByFolder(Connection& connection)
{
    // A folder without live articles gets no entry, and the lookup in `buildFolderTree` then reads
    // 0. Books and chapters that carry a folder id count too, so a folder's number can exceed the
    // rows `folderArticles` lists for it.
    QHash<qint64, qint64> counts;
    const SqlResult rows = connection.query(QStringLiteral("SELECT folder_id, count(*) FROM articles WHERE deleted_at "
                                                           "IS NULL AND folder_id IS NOT NULL GROUP BY folder_id"));
    for (const SqlRow& row : rows) {
        counts.insert(row.value(0).toInt(), row.value(1).toInt());
    }
    return counts;
}

// The id itself and every folder below it; a folder met again (a looping parent link) adds nothing.
QSet<qint64> libraryCollectDescendants(qint64 id, const QHash<qint64, QList<qint64>>& children)
{
    // An id is marked as found before it is queued, so it is queued at most once and the loop
    // ends. With 1 as parent of 2 and 2 as parent of 1, starting at 1 adds 2, then meets 1 again
    // and stops with {1, 2}.
    QSet<qint64> found { id };
    QList<qint64> pending { id };
    while (!pending.isEmpty()) {
        const qint64 current = pending.takeLast();
        for (qint64 child : children.value(current)) {
            if (!found.contains(child)) {
                found.insert(child);
                pending.append(child);
            }
        }
    }
    return found;
}

// `localIsoWithMillis` of a whole second. QDateTime asks the C library for the zone again on
// every local conversion (a file look-up each, under a process-wide lock), which made the times
// the larger part of a long list; localtime_r reuses the zone read once per list.
QString libraryLocalIso(qint64 unixSeconds)
{
#if defined(Q_OS_UNIX)
    const time_t seconds = time_t(unixSeconds);
    struct tm local { };
    if (localtime_r(&seconds, &local)) {
        // `tm_year` counts from 1900 and `tm_mon` from 0, so 124 and 0 print as 2024-01. The
        // milliseconds are fixed because the input has whole seconds only.
        return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.000", local.tm_year + 1900, local.tm_mon + 1,
            local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }
#endif
    // Reached on other platforms, and on Unix when `localtime_r` cannot represent the time and
    // returns null.
    return text::localIsoWithMillis(QDateTime::fromSecsSinceEpoch(unixSeconds));
}

} // namespace

// This text is compared with the folder names stored in the database, so translating or changing
// it would make `folderArticles` stop listing books in the existing folder.
const QString& NotesLibraryQueries::bookFolderName()
{
    static const QString name = QStringLiteral("书籍阅读");
    return name;
}

QCoro::Task<std::vector<NoteListRow>> NotesLibraryQueries::folderArticles(
    std::shared_ptr<AppDatabase> db, std::optional<qint64> folderId)
{
    // No folder id means the notes outside any folder. `unfiledArticles` uses the same condition
    // but keeps duplicates.
    if (!folderId) {
        auto selecting
            = librarySelectArticles(db, ArticlesTable::folderId.isNull() && libraryNotBookOrChapter() && libraryLive());
        std::vector<NoteListRow> rows = co_await std::move(selecting);
        co_return dropDuplicates(std::move(rows));
    }
    // The folder and its rows in one request: the folder decides which kinds are listed.
    std::function<std::vector<NoteListRow>(Connection&)> reading = [id = *folderId](Connection& connection) {
        const SqlResult folder = connection.query(QStringLiteral("SELECT name FROM folders WHERE id = ?"), { id });
        // An id without a folder row counts as an ordinary folder; the empty check has to come
        // before `front()`.
        const bool bookFolder = !folder.isEmpty() && folder.front().value(0).toText() == bookFolderName();
        // The book folder shows books but still hides their chapters; any other folder hides both.
        const Expr kinds = bookFolder ? (ArticlesTable::sourceType != kEpubChapter) : libraryNotBookOrChapter();
        return libraryReadRows(
            connection, ArticlesTable::folderId == id && kinds && libraryLive(), QStringLiteral("id"));
    };
    auto running = db->run(std::move(reading));
    std::vector<NoteListRow> rows = co_await std::move(running);
    co_return dropDuplicates(std::move(rows));
}

QCoro::Task<std::vector<NoteListRow>> NotesLibraryQueries::unfiledArticles(std::shared_ptr<AppDatabase> db)
{
    auto selecting
        = librarySelectArticles(db, ArticlesTable::folderId.isNull() && libraryNotBookOrChapter() && libraryLive());
    co_return co_await std::move(selecting);
}

QCoro::Task<std::vector<FolderDTO>> NotesLibraryQueries::folders(std::shared_ptr<AppDatabase> db)
{
    // The folders and the counts in one request, so they describe the same moment.
    std::function<std::vector<FolderDTO>(Connection&)> loading = [](Connection& connection) {
        std::vector<FolderTreeRow> rows;
        // Articles in a deleted folder add to no listed folder, and neither do those in folders
        // below it when seen from above: the walk down from a parent cannot pass a folder missing
        // from these rows. Ordering by id settles ties in the later sort.
        const SqlResult result = connection.query(
            QStringLiteral("SELECT id, name, sort_order, parent_id FROM folders WHERE is_deleted = 0 ORDER BY id"));
        rows.reserve(size_t(result.size()));
        for (const SqlRow& row : result) {
            const auto integer
                = [](const SqlValue& v) { return v.isNull() ? std::nullopt : std::optional<qint64>(v.toInt()); };
            rows.push_back(
                { row.value(0).toInt(), row.value(1).toText(), integer(row.value(2)), integer(row.value(3)) });
        }
        return buildFolderTree(rows, libraryCountsByFolder(connection));
    };
    auto running = db->run(std::move(loading));
    co_return co_await std::move(running);
}

QCoro::Task<std::vector<NoteListRow>> NotesLibraryQueries::bookChapters(std::shared_ptr<AppDatabase> db, qint64 bookId)
{
    // Chapters follow their place in the book, with the id breaking ties. Duplicates stay, so two
    // chapters with the same title are both listed.
    auto selecting = librarySelectRows(
        db, ArticlesTable::sourceBookId == bookId && libraryLive(), QStringLiteral("sort_order, id"));
    co_return co_await std::move(selecting);
}

QCoro::Task<std::vector<FolderBookEntry>> NotesLibraryQueries::folderBooks(
    std::shared_ptr<AppDatabase> db, qint64 folderId)
{
    auto selecting = librarySelectArticles(
        db, ArticlesTable::sourceType == kEpubBook && ArticlesTable::folderId == folderId && libraryLive());
    std::vector<NoteListRow> rows = co_await std::move(selecting);
    const std::vector<NoteListRow> books = dropDuplicates(std::move(rows));
    std::vector<FolderBookEntry> entries;
    entries.reserve(books.size());
    for (const NoteListRow& book : books) {
        // One request per book, each awaited before the next, so a count can be newer than the
        // list of books. `count(*)` without grouping returns one row even when nothing matches,
        // which is why `front()` needs no check.
        auto counting = db->selectRaw(
            QStringLiteral("SELECT count(*) FROM articles WHERE source_book_id = ? AND deleted_at IS NULL"),
            { book.id });
        const SqlResult count = co_await std::move(counting);
        entries.push_back({ book.id, book.title.value_or(QString()), count.front().value(0).toInt() });
    }
    co_return entries;
}

QCoro::Task<std::optional<qint64>> NotesLibraryQueries::lookupArticleId(std::shared_ptr<AppDatabase> db, QString noteId)
{
    // Only the file name is compared, so the numeric id that `toLibraryItem` gives a row without a
    // file name does not lead back to that row.
    auto looking = selectSingle<ArticlesTable>(
        *db, { .where = ArticlesTable::fileName == noteId + kNoteFileSuffix && libraryLive() });
    const std::optional<Article> row = co_await std::move(looking);
    co_return row ? std::optional<qint64>(row->id) : std::nullopt;
}

QCoro::Task<std::vector<LibraryItem>> NotesLibraryQueries::toLibraryItems(
    std::vector<NoteListRow> rows, std::optional<LocalNoteFileStore> files)
{
    // The head of every listed note file is read (and every time converted): on the thread pool,
    // in as many parts as there are cores, so a long list does not wait on one file at a time.
    auto mapping = runOnWorker([rows = std::move(rows), files = std::move(files)] {
#if defined(Q_OS_UNIX)
        tzset(); // the zone as it is now, for every localtime_r below
#endif
        // Sized in advance so that each part writes only its own slots: the parts need no lock and
        // the items keep the order of the rows.
        std::vector<LibraryItem> items(rows.size());
        const size_t parts
            = rows.size() < kLibraryParallelFrom ? 1 : size_t(std::clamp(QThread::idealThreadCount(), 1, 8));
        // Rounded up so that no row is left over: 100 rows in 8 parts give 13 each, and the last
        // part takes the remaining 9. An empty list gives one part of size 0, whose loop does not
        // run.
        const size_t perPart = (rows.size() + parts - 1) / std::max<size_t>(parts, 1);
        std::vector<std::exception_ptr> errors(parts);
        const auto mapPart = [&](size_t part) {
            try {
                for (size_t i = part * perPart; i < std::min(rows.size(), (part + 1) * perPart); ++i) {
                    items[i] = toLibraryItem(rows[i], false);
                    // Without a file store every item counts as not encrypted.
                    items[i].isEncrypted = files && files->isEncryptedSync(items[i].id);
                }
            } catch (...) {
                // A failing part stops at that row while the others run to their end. The error is
                // rethrown only after all parts are done, and the lowest part number wins if
                // several failed.
                errors[part] = std::current_exception();
            }
        };
        if (parts == 1) {
            mapPart(0);
        } else {
            std::vector<size_t> indices(parts);
            std::iota(indices.begin(), indices.end(), size_t(0));
            // Blocks until every part has ended, which keeps the locals that `mapPart` captures by
            // reference alive long enough.
            QtConcurrent::blockingMap(indices, mapPart);
        }
        for (const std::exception_ptr& error : errors) {
            if (error) {
                std::rethrow_exception(error);
            }
        }
        return items;
    });
    co_return co_await std::move(mapping);
}

LibraryItem NotesLibraryQueries::toLibraryItem(const NoteListRow& row, bool encrypted)
{
    LibraryItem item;
    // Without a file name the row's number serves as the id, so the item still has one.
    item.id = row.fileName ? noteIdOfFileName(*row.fileName) : QString::number(row.id);
    item.name = row.title.value_or(QString());
    item.updatedAt = row.updatedTime ? libraryLocalIso(*row.updatedTime) : QString();
    item.articleId = row.id;
    item.isEncrypted = encrypted;
    return item;
}

std::vector<NoteListRow> NotesLibraryQueries::dropDuplicates(std::vector<NoteListRow> rows)
{
    using Key = std::tuple<QString, std::optional<QString>, std::optional<qint64>, QString>;
    std::set<Key> seen;
    std::vector<NoteListRow> kept;
    kept.reserve(rows.size());
    for (NoteListRow& row : rows) {
        // A missing sync id equals an empty one here, while a missing title differs from an empty
        // title. Two rows without sync ids, both titled "Plan" in folder 2 with the same source
        // type, count as duplicates, and the later one goes.
        Key key { row.syncId.value_or(QString()), row.title, row.folderId, row.sourceType };
        if (seen.insert(std::move(key)).second) {
            kept.push_back(std::move(row));
        }
    }
    return kept;
}

std::vector<FolderDTO> NotesLibraryQueries::buildFolderTree(
    const std::vector<FolderTreeRow>& rows, const QHash<qint64, qint64>& countsByFolder)
{
    QHash<qint64, QList<qint64>> children;
    for (const FolderTreeRow& row : rows) {
        if (row.parentId) {
            children[*row.parentId].append(row.id);
        }
    }
    std::vector<FolderDTO> folders;
    folders.reserve(rows.size());
    QSet<qint64> listed;
    for (const FolderTreeRow& row : rows) {
        if (listed.contains(row.id)) {
            continue;
        }
        listed.insert(row.id);
        qint64 count = 0;
        // The count covers the whole subtree: if folder 1 holds 2 articles and its child 5 holds
        // 3, folder 5 shows 3 and folder 1 shows 5.
        for (qint64 id : libraryCollectDescendants(row.id, children)) {
            count += countsByFolder.value(id);
        }
        FolderDTO folder;
        folder.id = row.id;
        folder.name = row.name;
        folder.sortOrder = row.sortOrder.value_or(0);
        folder.itemCount = count;
        folder.parentId = row.parentId;
        folders.push_back(std::move(folder));
    }
    // The result is a flat list in which `parentId` carries the tree. Folders without a sort order
    // count as 0, and the stable sort leaves equal ones in the order of `rows`.
    std::stable_sort(folders.begin(), folders.end(),
        [](const FolderDTO& a, const FolderDTO& b) { return a.sortOrder < b.sortOrder; });
    return folders;
}

} // namespace kestrine
