#pragma once

#include "core/async/async_value.h"
#include "features/notes/domain/folder_book_entry.h"
#include "features/notes/domain/note_models.h"
#include "features/notes/presentation/library/notes_row.h"

#include <QSet>

#include <functional>
#include <optional>
#include <vector>

namespace kestrine {

// The rows of the two phone lists, from the loaded lists and the page's fields.
class NotesPhoneRows final {
public:
    NotesPhoneRows() = delete;

    // The date of a note row, in the phone list and the desktop tree alike: year-month-day of an ISO-8601 text as
    // written (no zone conversion), month and day with two digits, the year as it comes; a text that does not parse
    // stays itself.
    static QString formatDate(const QString& text);

    // The folder list; none when it is empty (the empty state shows instead).
    static std::optional<std::vector<NotesRow>> folderList(
        const AsyncValue<std::vector<FolderDTO>>& folders, const AsyncValue<std::vector<LibraryItem>>& unfiled);

    // The note list of `folderId` (none: the top); none when it is empty. `chapters` reads the
    // chapter list of an expanded book.
    static std::optional<std::vector<NotesRow>> noteList(std::optional<qint64> folderId,
        const AsyncValue<std::vector<FolderDTO>>& folders, const AsyncValue<std::vector<LibraryItem>>& items,
        const AsyncValue<std::vector<FolderBookEntry>>& books, const QSet<qint64>& expandedBooks,
        const std::function<AsyncValue<std::vector<LibraryItem>>(qint64)>& chapters);

    // The title of the note list.
    static QString folderName(std::optional<qint64> folderId, const AsyncValue<std::vector<FolderDTO>>& folders);
};

} // namespace kestrine
