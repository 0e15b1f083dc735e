#include "features/notes/data/notes_library_queries.h"

#include "core/async/run_on_worker.h"
#include "core/persistence/app_database.h"
#include "core/persistence/connection.h"
#include "core/persistence/single_row.h"
#include "core/text/text_util.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace kestrine {

namespace {

const QString kEpubBook = QStringLiteral("EPUB_BOOK");
const QString kEpubChapter = QStringLiteral("EPUB_CHAPTER");
const QString kNoteSuffix = QStringLiteral(".md");

Expr libraryLive()
{
    return ArticlesTable::deletedAt.isNull();
}

Expr libraryNotBookOrChapter()
{
    return ArticlesTable::sourceType.isNotIn({ kEpubBook, kEpubChapter });
}

QCoro::Task<std::vector<Article>> librarySelectArticles(std::shared_ptr<AppDatabase> db, Expr where)
{
    auto selecting = db->select<ArticlesTable>({ .where = std::move(where), .orderBy = { ArticlesTable::id.asc() } });
    co_return co_await std::move(selecting);
}

// The live articles of every folder id, whatever their source type.
QHash<qint64, qint64> libraryCountsByFolder(Connection& connection)
{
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

} // namespace

const QString& NotesLibraryQueries::bookFolderName()
{
    static const QString name = QStringLiteral("书籍阅读");
    return name;
}

QCoro::Task<std::vector<Article>> NotesLibraryQueries::folderArticles(
    std::shared_ptr<AppDatabase> db, std::optional<qint64> folderId)
{
    if (!folderId) {
        auto selecting
            = librarySelectArticles(db, ArticlesTable::folderId.isNull() && libraryNotBookOrChapter() && libraryLive());
        std::vector<Article> rows = co_await std::move(selecting);
        co_return dropDuplicates(std::move(rows));
    }
    auto looking = selectSingle<FoldersTable>(*db, { .where = FoldersTable::id == *folderId });
    const std::optional<Folder> folder = co_await std::move(looking);
    const bool bookFolder = folder && folder->name == bookFolderName();
    Expr kinds = bookFolder ? (ArticlesTable::sourceType != kEpubChapter) : libraryNotBookOrChapter();
    auto selecting
        = librarySelectArticles(db, ArticlesTable::folderId == *folderId && std::move(kinds) && libraryLive());
    std::vector<Article> rows = co_await std::move(selecting);
    co_return dropDuplicates(std::move(rows));
}

QCoro::Task<std::vector<Article>> NotesLibraryQueries::unfiledArticles(std::shared_ptr<AppDatabase> db)
{
    auto selecting
        = librarySelectArticles(db, ArticlesTable::folderId.isNull() && libraryNotBookOrChapter() && libraryLive());
    co_return co_await std::move(selecting);
}

QCoro::Task<std::vector<FolderDTO>> NotesLibraryQueries::folders(std::shared_ptr<AppDatabase> db)
{
    auto selecting = db->select<FoldersTable>(
        { .where = FoldersTable::isDeleted == false, .orderBy = { FoldersTable::id.asc() } });
    const std::vector<Folder> rows = co_await std::move(selecting);
    std::function<QHash<qint64, qint64>(Connection&)> counting = libraryCountsByFolder;
    auto running = db->run(std::move(counting));
    const QHash<qint64, qint64> counts = co_await std::move(running);
    co_return buildFolderTree(rows, counts);
}

QCoro::Task<std::vector<Article>> NotesLibraryQueries::bookChapters(std::shared_ptr<AppDatabase> db, qint64 bookId)
{
    auto selecting = db->select<ArticlesTable>({ .where = ArticlesTable::sourceBookId == bookId && libraryLive(),
        .orderBy = { ArticlesTable::sortOrder.asc(), ArticlesTable::id.asc() } });
    co_return co_await std::move(selecting);
}

QCoro::Task<std::vector<FolderBookEntry>> NotesLibraryQueries::folderBooks(
    std::shared_ptr<AppDatabase> db, qint64 folderId)
{
    auto selecting = librarySelectArticles(
        db, ArticlesTable::sourceType == kEpubBook && ArticlesTable::folderId == folderId && libraryLive());
    std::vector<Article> rows = co_await std::move(selecting);
    const std::vector<Article> books = dropDuplicates(std::move(rows));
    std::vector<FolderBookEntry> entries;
    entries.reserve(books.size());
    for (const Article& book : books) {
        auto counting = db->selectRaw(
            QStringLiteral("SELECT count(*) FROM articles WHERE source_book_id = ? AND deleted_at IS NULL"),
            { book.id });
        const SqlResult count = co_await std::move(counting);
        entries.push_back({ book.id, book.title.value_or(QString()), count.front().value(0).toInt() });
    }
    co_return entries;
}

QCoro::Task<QSet<qint64>> NotesLibraryQueries::addedBookIds(std::shared_ptr<AppDatabase> db)
{
    auto selecting = db->selectRaw(QStringLiteral("SELECT book_id FROM user_book_read_records"));
    const SqlResult rows = co_await std::move(selecting);
    QSet<qint64> ids;
    for (const SqlRow& row : rows) {
        ids.insert(row.value(0).toInt());
    }
    co_return ids;
}

QCoro::Task<std::optional<qint64>> NotesLibraryQueries::lookupArticleId(std::shared_ptr<AppDatabase> db, QString noteId)
{
    auto looking = selectSingle<ArticlesTable>(
        *db, { .where = ArticlesTable::fileName == noteId + kNoteSuffix && libraryLive() });
    const std::optional<Article> row = co_await std::move(looking);
    co_return row ? std::optional<qint64>(row->id) : std::nullopt;
}

QCoro::Task<std::vector<LibraryItem>> NotesLibraryQueries::toLibraryItems(
    std::vector<Article> rows, std::optional<LocalNoteFileStore> files)
{
    // The encryption marker is read from each note file: off the UI thread, for the whole list.
    auto mapping = runOnWorker([rows = std::move(rows), files = std::move(files)] {
        std::vector<LibraryItem> items;
        items.reserve(rows.size());
        for (const Article& row : rows) {
            LibraryItem item = toLibraryItem(row, false);
            item.isEncrypted = files && files->isEncryptedSync(item.id);
            items.push_back(std::move(item));
        }
        return items;
    });
    co_return co_await std::move(mapping);
}

LibraryItem NotesLibraryQueries::toLibraryItem(const Article& row, bool encrypted)
{
    LibraryItem item;
    item.id = row.fileName ? QString(*row.fileName).remove(kNoteSuffix) : QString::number(row.id);
    item.name = row.title.value_or(QString());
    item.updatedAt = row.updatedTime ? text::localIsoWithMillis(*row.updatedTime) : QString();
    item.articleId = row.id;
    item.isEncrypted = encrypted;
    return item;
}

std::vector<Article> NotesLibraryQueries::dropDuplicates(std::vector<Article> rows)
{
    using Key = std::tuple<QString, std::optional<QString>, std::optional<qint64>, QString>;
    std::set<Key> seen;
    std::vector<Article> kept;
    kept.reserve(rows.size());
    for (Article& row : rows) {
        Key key { row.syncId.value_or(QString()), row.title, row.folderId, row.sourceType };
        if (seen.insert(std::move(key)).second) {
            kept.push_back(std::move(row));
        }
    }
    return kept;
}

std::vector<FolderDTO> NotesLibraryQueries::buildFolderTree(
    const std::vector<Folder>& rows, const QHash<qint64, qint64>& countsByFolder)
{
    QHash<qint64, QList<qint64>> children;
    for (const Folder& row : rows) {
        if (row.parentId) {
            children[*row.parentId].append(row.id);
        }
    }
    std::vector<FolderDTO> folders;
    folders.reserve(rows.size());
    QSet<qint64> listed;
    for (const Folder& row : rows) {
        if (listed.contains(row.id)) {
            continue;
        }
        listed.insert(row.id);
        qint64 count = 0;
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
    std::stable_sort(folders.begin(), folders.end(),
        [](const FolderDTO& a, const FolderDTO& b) { return a.sortOrder < b.sortOrder; });
    return folders;
}

} // namespace kestrine
