/*
 * Builds and runs the statements on the `folders` and `articles` tables, plus one delete on the
 * reading records, through the shared database handle. That handle is the store's sole state, so
 * nothing read in one call is remembered for the next. Folder updates write a version one above
 * the one that was read, either here or by the caller. The id list from collectSubFolderIds has
 * the form that the article reads and markFoldersDeleted take, so a whole subtree can be counted,
 * read or marked. Notes are looked up by a file name built from the note id, with the row id as
 * the second way in.
 */
#include "features/notes/data/notes_library_store.h"

#include "core/identity/learner.h"
#include "core/text/text_util.h"
#include "features/notes/domain/note_file_name.h"

#include <QRegularExpression>
#include <QSet>

namespace kestrine {

namespace {

// Lookups compare the whole file name, so with another suffix the rows already stored under this
// one would no longer be found.
const QString kLibraryStoreSuffix = QStringLiteral(".md");
const QString kLibraryStoreBookPrefix = QStringLiteral("book_");

std::vector<qint64> libraryStoreIds(const QList<qint64>& ids)
{
    return std::vector<qint64>(ids.begin(), ids.end());
}

// In SQL a comparison with NULL is true for no row, so the top level needs its own IS NULL test.
Expr libraryStoreParentIs(std::optional<qint64> parentId)
{
    return parentId ? FoldersTable::parentId == *parentId : FoldersTable::parentId.isNull();
}

// The anchors tie the pattern to the whole text; `$` in place of `\z` would also accept a trailing
// line break. What is checked is the 8-4-4-4-12 shape in hex digits of either case, not the
// version digit.
bool libraryStoreIsUuid(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"));
    return pattern.match(text).hasMatch();
}

// Every statement goes through `tx`, so the two reads and two writes belong to the transaction
// that swapFolderOrder opens.
QCoro::Task<bool> libraryStoreSwapIn(Executor& tx, qint64 draggedId, qint64 targetId, QDateTime now)
{
    auto readingDragged = tx.selectFirst<FoldersTable>({ .where = FoldersTable::id == draggedId });
    const std::optional<Folder> dragged = co_await std::move(readingDragged);
    auto readingTarget = tx.selectFirst<FoldersTable>({ .where = FoldersTable::id == targetId });
    const std::optional<Folder> target = co_await std::move(readingTarget);
    // Two top-level folders both have an empty parent, and empty optionals compare equal, so they
    // count as siblings. This exit comes before the first write, so a refused swap changes no row.
    if (!dragged || !target || dragged->parentId != target->parentId) {
        co_return false;
    }
    // Both updates use the values read above, so the second write does not see the effect of the
    // first. A missing sort order counts as 0: a dragged folder at 3 and a target with none end at
    // 0 and 3.
    auto movingDragged = tx.update(FoldersCompanion { .sortOrder = std::optional<qint64>(target->sortOrder.value_or(0)),
                                       .updatedTime = std::optional<QDateTime>(now),
                                       .version = dragged->version + 1,
                                       .lastModifiedAt = std::optional<QDateTime>(now) },
        FoldersTable::id == draggedId);
    co_await std::move(movingDragged);
    auto movingTarget = tx.update(FoldersCompanion { .sortOrder = std::optional<qint64>(dragged->sortOrder.value_or(0)),
                                      .updatedTime = std::optional<QDateTime>(now),
                                      .version = target->version + 1,
                                      .lastModifiedAt = std::optional<QDateTime>(now) },
        FoldersTable::id == targetId);
    co_await std::move(movingTarget);
    co_return true;
}

} // namespace

QString NotesLibraryStore::noteIdOf(const Article& row)
{
    if (!row.fileName) {
        return QString::number(row.id);
    }
    return noteIdOfFileName(*row.fileName);
}

QString NotesLibraryStore::serviceKeyOf(const Article& row)
{
    // An empty sync id counts as none; taken as it is, it would give different notes the same
    // blank key.
    return row.syncId && !row.syncId->isEmpty() ? *row.syncId : noteIdOf(row);
}

QCoro::Task<std::optional<qint64>> NotesLibraryStore::findSiblingFolder(
    std::optional<qint64> parentId, QString name, std::optional<QString> userId, bool unnamedToo) const
{
    const Expr sameName = Expr::raw(QStringLiteral("lower(name) = ?"), { SqlValue(name.toLower()) });
    // A folder without a user id needs IS NULL here as well. `unnamedToo` makes no difference when
    // `userId` is none, because the condition then already selects the unnamed folders.
    Expr sameLearner = userId ? FoldersTable::userId == *userId : FoldersTable::userId.isNull();
    if (userId && unnamedToo) {
        sameLearner = sameLearner || FoldersTable::userId.isNull();
    }
    // Ordering by id makes the lowest row id win when several folders match, so repeated calls
    // agree on one.
    auto reading = _db->selectFirst<FoldersTable>(
        { .where = libraryStoreParentIs(parentId) && sameName && sameLearner, .orderBy = { FoldersTable::id.asc() } });
    const std::optional<Folder> found = co_await std::move(reading);
    co_return found ? std::optional<qint64>(found->id) : std::nullopt;
}

QCoro::Task<qint64> NotesLibraryStore::insertFolder(
    QString name, std::optional<qint64> parentId, std::optional<QString> userId, QDateTime now) const
{
    // A new folder starts at sort order 0 rather than behind its siblings; 0 is also what a swap
    // assumes for a folder that has no sort order.
    auto inserting = _db->insert(FoldersCompanion::insert({ .name = name },
        { .sortOrder = std::optional<qint64>(0),
            .userId = userId,
            .createdTime = now,
            .isLocalOnly = false,
            .parentId = parentId }));
    co_return co_await std::move(inserting);
}

QCoro::Task<std::optional<Folder>> NotesLibraryStore::folder(qint64 id) const
{
    auto reading = _db->selectFirst<FoldersTable>({ .where = FoldersTable::id == id });
    co_return co_await std::move(reading);
}

QCoro::Task<> NotesLibraryStore::renameFolder(qint64 id, QString name, qint64 versionRead, QDateTime now) const
{
    // The new version is counted from the caller's read, not from the row: passing 4 stores 5. The
    // row is matched by id alone, so the caller should pass the version it has just read.
    auto updating = _db->update(FoldersCompanion { .name = name,
                                    .updatedTime = std::optional<QDateTime>(now),
                                    .version = versionRead + 1,
                                    .lastModifiedAt = std::optional<QDateTime>(now) },
        FoldersTable::id == id);
    co_await std::move(updating);
}

QCoro::Task<QList<qint64>> NotesLibraryStore::collectSubFolderIds(qint64 folderId) const
{
    // All folder rows are read at once and grouped by parent in memory, which spares a query for
    // each level of the tree.
    auto reading = _db->select<FoldersTable>({ .orderBy = { FoldersTable::id.asc() } });
    const std::vector<Folder> rows = co_await std::move(reading);
    QHash<qint64, QList<qint64>> children;
    for (const Folder& row : rows) {
        if (row.parentId) {
            children[*row.parentId].append(row.id);
        }
    }
    // `order` is both the result and the queue of folders still to visit. With 2 and 3 under 1,
    // and 4 under 2, it grows from 1 to 1, 2, 3 and then 1, 2, 3, 4. The starting id is in the
    // result even when no row has it.
    QList<qint64> order { folderId };
    QSet<qint64> seen { folderId };
    // The loop goes by index and asks for the size again each time, because `order` grows inside
    // it and an iterator could be left dangling.
    for (qsizetype next = 0; next < order.size(); ++next) {
        for (const qint64 child : children.value(order.at(next))) {
            // Without this check, parent links that form a loop would keep the queue growing
            // forever.
            if (!seen.contains(child)) {
                seen.insert(child);
                order.append(child);
            }
        }
    }
    co_return order;
}

QCoro::Task<int> NotesLibraryStore::countLiveArticles(QList<qint64> folderIds) const
{
    auto reading = _db->select<ArticlesTable>(
        { .where = ArticlesTable::folderId.isIn(libraryStoreIds(folderIds)) && ArticlesTable::deletedAt.isNull() });
    const std::vector<Article> rows = co_await std::move(reading);
    co_return int(rows.size());
}

QCoro::Task<std::vector<Article>> NotesLibraryStore::articlesInFolders(QList<qint64> folderIds) const
{
    auto reading = _db->select<ArticlesTable>(
        { .where = ArticlesTable::folderId.isIn(libraryStoreIds(folderIds)), .orderBy = { ArticlesTable::id.asc() } });
    co_return co_await std::move(reading);
}

QCoro::Task<> NotesLibraryStore::deleteArticleRows(std::vector<qint64> rowIds) const
{
    // With no ids there is nothing to delete, so no statement is sent.
    if (rowIds.empty()) {
        co_return;
    }
    auto deleting = _db->deleteWhere<ArticlesTable>(ArticlesTable::id.isIn(rowIds));
    co_await std::move(deleting);
}

QCoro::Task<QList<qint64>> NotesLibraryStore::markFoldersDeleted(QList<qint64> folderIds, QDateTime now) const
{
    QList<qint64> marked;
    // Each folder is read first because its new version depends on its own old one. An id without
    // a row is skipped and left out of the result. A folder that is already marked is marked
    // again, with the new time and another version step.
    for (const qint64 id : folderIds) {
        auto reading = _db->selectFirst<FoldersTable>({ .where = FoldersTable::id == id });
        const std::optional<Folder> row = co_await std::move(reading);
        if (!row) {
            continue;
        }
        auto updating = _db->update(FoldersCompanion { .version = row->version + 1,
                                        .isDeleted = true,
                                        .deletedAt = std::optional<QDateTime>(now),
                                        .lastModifiedAt = std::optional<QDateTime>(now) },
            FoldersTable::id == id);
        co_await std::move(updating);
        marked.append(id);
    }
    co_return marked;
}

QCoro::Task<bool> NotesLibraryStore::swapFolderOrder(qint64 draggedId, qint64 targetId, QDateTime now) const
{
    // The lambda is not a coroutine itself: it hands its captures on as arguments, by value, to
    // libraryStoreSwapIn, whose frame keeps its own copies. They therefore stay valid across the
    // suspensions there.
    auto body = [draggedId, targetId, now](
                    Executor& tx) -> QCoro::Task<bool> { return libraryStoreSwapIn(tx, draggedId, targetId, now); };
    co_return co_await _db->transaction(body);
}

QCoro::Task<std::optional<Article>> NotesLibraryStore::findNoteRow(QString noteId) const
{
    auto byName = firstRowOfNote(noteId);
    std::optional<Article> row = co_await std::move(byName);
    bool decimal = false;
    // This is the way back from noteIdOf, which gives the row id for a row without a file name.
    // For "12" the file "12.md" is tried first, then row 12, so a file name wins over a row id. An
    // id that is not a number ends after the first lookup.
    const qint64 id = noteId.toLongLong(&decimal);
    if (!row && decimal) {
        auto byId = article(id);
        row = co_await std::move(byId);
    }
    co_return row;
}

QCoro::Task<std::optional<Article>> NotesLibraryStore::firstRowOfNote(QString noteId) const
{
    // Several rows may carry the same file name; the one with the lowest id stands for the note.
    auto reading = _db->selectFirst<ArticlesTable>(
        { .where = ArticlesTable::fileName == noteId + kLibraryStoreSuffix, .orderBy = { ArticlesTable::id.asc() } });
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<Article>> NotesLibraryStore::article(qint64 id) const
{
    auto reading = _db->selectFirst<ArticlesTable>({ .where = ArticlesTable::id == id });
    co_return co_await std::move(reading);
}

QCoro::Task<> NotesLibraryStore::moveArticle(qint64 rowId, std::optional<qint64> folderId, QDateTime now) const
{
    auto updating
        = _db->update(ArticlesCompanion { .updatedTime = std::optional<QDateTime>(now), .folderId = folderId },
            ArticlesTable::id == rowId);
    co_await std::move(updating);
}

QCoro::Task<> NotesLibraryStore::ensureArticleSyncIdentity(qint64 rowId) const
{
    auto reading = article(rowId);
    const std::optional<Article> row = co_await std::move(reading);
    if (!row) {
        co_return;
    }
    // An empty file name or sync id counts as missing. A row that has both is left untouched, so a
    // repeated call does not change its identity.
    const bool hasName = row->fileName && !row->fileName->isEmpty();
    if (hasName && row->syncId && !row->syncId->isEmpty()) {
        co_return;
    }
    QString fileName;
    QString syncId;
    if (hasName) {
        fileName = *row->fileName;
        const QString candidate = noteIdOfFileName(fileName);
        // A file already named by a UUID passes it on as the sync id, so the two agree. A name
        // such as "draft.md" is kept, and the row gets a fresh UUID as its sync id.
        syncId = libraryStoreIsUuid(candidate) ? candidate : text::uuidV4();
    } else {
        // With no file name to start from, one fresh UUID serves as the sync id and, with the
        // suffix, as the file name.
        syncId = text::uuidV4();
        fileName = syncId + kLibraryStoreSuffix;
    }
    auto updating = _db->update(
        ArticlesCompanion { .fileName = std::optional<QString>(fileName), .syncId = std::optional<QString>(syncId) },
        ArticlesTable::id == rowId);
    co_await std::move(updating);
}

QCoro::Task<> NotesLibraryStore::deleteRowsOfNote(QString noteId) const
{
    // This removes every row with the file name, not just the one firstRowOfNote returns. A row
    // without a file name, which findNoteRow can reach by its row id, is not matched.
    auto deleting = _db->deleteWhere<ArticlesTable>(ArticlesTable::fileName == noteId + kLibraryStoreSuffix);
    co_await std::move(deleting);
}

QCoro::Task<int> NotesLibraryStore::countBookChapters(qint64 bookId) const
{
    // Deleted chapters are left out of the count, while bookChapters returns them too, so the two
    // can differ for the same book.
    auto reading = _db->select<ArticlesTable>(
        { .where = ArticlesTable::sourceBookId == bookId && ArticlesTable::deletedAt.isNull() });
    const std::vector<Article> rows = co_await std::move(reading);
    co_return int(rows.size());
}

QCoro::Task<std::vector<Article>> NotesLibraryStore::bookChapters(qint64 bookId) const
{
    auto reading = _db->select<ArticlesTable>(
        { .where = ArticlesTable::sourceBookId == bookId, .orderBy = { ArticlesTable::id.asc() } });
    co_return co_await std::move(reading);
}

QCoro::Task<> NotesLibraryStore::deleteBookRow(Article book) const
{
    // The number after the prefix keys the reading records, whereas the article is deleted by its
    // own row id. "book_42" clears the records of book 42; with "book_x" or no sync id just the
    // article row goes. Chapter rows are not touched here.
    const QString syncId = book.syncId.value_or(QString());
    if (syncId.startsWith(kLibraryStoreBookPrefix)) {
        bool decimal = false;
        const qint64 bookId = syncId.mid(kLibraryStoreBookPrefix.size()).toLongLong(&decimal);
        if (decimal) {
            // Another learner's record of the same book is theirs, and stays.
            const qint64 owner = Learner::namedBy(book.userId).ownerId();
            auto deletingRecords = _db->deleteWhere<UserBookReadRecordsTable>(
                UserBookReadRecordsTable::bookId == bookId && UserBookReadRecordsTable::userId == owner);
            co_await std::move(deletingRecords);
        }
    }
    auto deleting = _db->deleteWhere<ArticlesTable>(ArticlesTable::id == book.id);
    co_await std::move(deleting);
}

QCoro::Task<qint64> NotesLibraryStore::insertQuickNote(
    QString noteId, QString title, std::optional<qint64> folderId, std::optional<QString> userId, QDateTime now) const
{
    // The same note id goes into the file name and the sync id, so firstRowOfNote can find the new
    // row and, for a nonempty id, ensureArticleSyncIdentity has nothing to add.
    auto inserting = _db->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
        { .userId = userId,
            .title = std::optional<QString>(title),
            .fileName = std::optional<QString>(noteId + kLibraryStoreSuffix),
            .status = QStringLiteral("DRAFT"),
            .createdTime = now,
            .folderId = folderId,
            .syncId = std::optional<QString>(noteId) }));
    co_return co_await std::move(inserting);
}

} // namespace kestrine
