#pragma once

#include "core/persistence/app_database.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

// The statements behind the library's folder and note operations. Lists of ids are bound as values;
// nothing here touches files, the queue or the screen.
class NotesLibraryStore final {
public:
    explicit NotesLibraryStore(std::shared_ptr<AppDatabase> db)
        : _db(std::move(db))
    {
    }

    // The sibling under `parentId` (none: top level) whose name equals `name` ignoring case, deleted
    // ones included; the oldest when there are several. Only the folders of one learner are
    // siblings: those whose user id is `userId` (none: those that name no account), and with
    // `unnamedToo` those that name no account as well (the local learner's).
    QCoro::Task<std::optional<qint64>> findSiblingFolder(
        std::optional<qint64> parentId, QString name, std::optional<QString> userId, bool unnamedToo) const;
    QCoro::Task<qint64> insertFolder(
        QString name, std::optional<qint64> parentId, std::optional<QString> userId, QDateTime now) const;
    QCoro::Task<std::optional<Folder>> folder(qint64 id) const;
    QCoro::Task<> renameFolder(qint64 id, QString name, qint64 versionRead, QDateTime now) const;

    // Breadth first from `folderId` over the parent links (deleted rows included): the folder first,
    // each folder once.
    QCoro::Task<QList<qint64>> collectSubFolderIds(qint64 folderId) const;
    // Live notes (no `deleted_at`) in the folders.
    QCoro::Task<int> countLiveArticles(QList<qint64> folderIds) const;
    // Every note row of the folders, deleted ones included.
    QCoro::Task<std::vector<Article>> articlesInFolders(QList<qint64> folderIds) const;
    QCoro::Task<> deleteArticleRows(std::vector<qint64> rowIds) const;
    // Marks the existing folders of `folderIds` deleted (version + 1, one time for all); returns the
    // ids it marked, in the given order.
    QCoro::Task<QList<qint64>> markFoldersDeleted(QList<qint64> folderIds, QDateTime now) const;

    // Swaps the sort orders of two siblings in one transaction; false when they are not siblings.
    QCoro::Task<bool> swapFolderOrder(qint64 draggedId, qint64 targetId, QDateTime now) const;

    // The row of a note: by its file name, else (a decimal id) by row id.
    QCoro::Task<std::optional<Article>> findNoteRow(QString noteId) const;
    QCoro::Task<std::optional<Article>> firstRowOfNote(QString noteId) const;
    QCoro::Task<std::optional<Article>> article(qint64 id) const;
    QCoro::Task<> moveArticle(qint64 rowId, std::optional<qint64> folderId, QDateTime now) const;
    // Gives the row a file name and a sync id when it lacks one of them.
    QCoro::Task<> ensureArticleSyncIdentity(qint64 rowId) const;
    QCoro::Task<> deleteRowsOfNote(QString noteId) const;

    QCoro::Task<int> countBookChapters(qint64 bookId) const;
    QCoro::Task<std::vector<Article>> bookChapters(qint64 bookId) const;
    // Removes the reading records of the book's learner (the one its row names) when its sync id is
    // "book_<n>", then its own row.
    QCoro::Task<> deleteBookRow(Article book) const;

    QCoro::Task<qint64> insertQuickNote(QString noteId, QString title, std::optional<qint64> folderId,
        std::optional<QString> userId, QDateTime now) const;

    // The note id a row names: its file name without its trailing ".md", else its row id in decimal.
    static QString noteIdOf(const Article& row);
    // The id the service knows the note by: its sync id (a pulled note's key, which its file name
    // may only hold made safe), else its note id.
    static QString serviceKeyOf(const Article& row);

private:
    std::shared_ptr<AppDatabase> _db;
};

} // namespace kestrine
