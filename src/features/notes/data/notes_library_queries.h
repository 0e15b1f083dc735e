#pragma once

#include "core/persistence/tables/library_tables.h"
#include "features/notes/data/local_note_file_store.h"
#include "features/notes/domain/folder_book_entry.h"
#include "features/notes/domain/note_models.h"

#include <QHash>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class AppDatabase;

// The columns of a `folders` row that the folder tree uses.
struct FolderTreeRow {
    qint64 id = 0;
    QString name;
    std::optional<qint64> sortOrder;
    std::optional<qint64> parentId;
};

// The columns of an `articles` row that the note lists use.
struct NoteListRow {
    qint64 id = 0;
    std::optional<QString> title;
    std::optional<QString> fileName;
    // Unix seconds.
    std::optional<qint64> updatedTime;
    std::optional<qint64> folderId;
    QString sourceType;
    std::optional<QString> syncId;
};

// What the notes library lists, read straight from `folders` and `articles`: the notes of a folder,
// the notes outside every folder, the folder tree with item counts, a folder's books and a book's
// chapters. Rows of any user are listed. Rows the statements do not order come in row-id order.
class NotesLibraryQueries final {
public:
    NotesLibraryQueries() = delete;

    // The name of the folder into which the reading screens put imported books.
    static const QString& bookFolderName();

    // The live note rows of a folder (none: outside every folder), duplicates dropped. The book
    // folder lists its book rows; no list shows a chapter, and only the book folder a book.
    static QCoro::Task<std::vector<NoteListRow>> folderArticles(
        std::shared_ptr<AppDatabase> db, std::optional<qint64> folderId);
    // The live note rows outside every folder, books and chapters left out; duplicates stay.
    static QCoro::Task<std::vector<NoteListRow>> unfiledArticles(std::shared_ptr<AppDatabase> db);
    // The live folders, each counting the live articles of its whole subtree, by sort order.
    static QCoro::Task<std::vector<FolderDTO>> folders(std::shared_ptr<AppDatabase> db);
    // The live chapter rows of a book by sort order.
    static QCoro::Task<std::vector<NoteListRow>> bookChapters(std::shared_ptr<AppDatabase> db, qint64 bookId);
    static QCoro::Task<std::vector<FolderBookEntry>> folderBooks(std::shared_ptr<AppDatabase> db, qint64 folderId);
    // The row id of the live article whose file is "<noteId>.md".
    static QCoro::Task<std::optional<qint64>> lookupArticleId(std::shared_ptr<AppDatabase> db, QString noteId);

    // Rows as list entries, made on the thread pool. With a file store each entry tells whether its
    // note file is encrypted (the head of every file is read); without one, none is.
    static QCoro::Task<std::vector<LibraryItem>> toLibraryItems(
        std::vector<NoteListRow> rows, std::optional<LocalNoteFileStore> files);
    static LibraryItem toLibraryItem(const NoteListRow& row, bool encrypted);
    // Of the rows that agree in sync id (none as ""), title, folder and source type, the first.
    static std::vector<NoteListRow> dropDuplicates(std::vector<NoteListRow> rows);
    // The folder list from the live folder rows and the live article count of each folder id.
    // A parent link that loops back is followed once.
    static std::vector<FolderDTO> buildFolderTree(
        const std::vector<FolderTreeRow>& rows, const QHash<qint64, qint64>& countsByFolder);
};

} // namespace kestrine
