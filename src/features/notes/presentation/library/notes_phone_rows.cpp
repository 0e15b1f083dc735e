/*
 * Turns the loaded lists into flat rows for the phone's folder list and note list, keeping no
 * state between calls. Both builders check their required lists in a fixed order and return a
 * single error or progress row until these are ready. After that they add the content and a
 * closing gap, or return no rows at all when there is nothing to list, which the caller must tell
 * apart from loading.
 */
#include "features/notes/presentation/library/notes_phone_rows.h"

#include <QDateTime>

namespace kestrine {

namespace {

const QString kPhoneRowsFolders = QStringLiteral("文件夹");
const QString kPhoneRowsUnfiled = QStringLiteral("未分类");
const QString kPhoneRowsFoldersFailed = QStringLiteral("目录加载失败");
const QString kPhoneRowsLoadFailed = QStringLiteral("加载失败");
const QString kPhoneRowsAllNotes = QStringLiteral("全部笔记");

constexpr int kPhoneRowsHoldMs = 300;
constexpr int kPhoneRowsIndent = 16;
constexpr int kPhoneRowsChapterIndent = 56;
constexpr int kPhoneRowsEndSpace = 80;

NotesRow phoneRowsOf(NotesRow::Kind kind, const QString& text = QString(), int indent = kPhoneRowsIndent)
{
    NotesRow row;
    row.kind = kind;
    row.text = text;
    row.indent = indent;
    return row;
}

NotesRow phoneRowsError(const QString& text)
{
    NotesRow row = phoneRowsOf(NotesRow::Kind::Message, text, 0);
    row.error = true;
    return row;
}

NotesRow phoneRowsNote(const LibraryItem& item, std::optional<qint64> folderId)
{
    NotesRow row = phoneRowsOf(NotesRow::Kind::Note, item.name);
    row.detail = item.updatedAt.isEmpty() ? QString() : NotesPhoneRows::formatDate(item.updatedAt);
    row.noteId = item.id;
    row.articleId = item.articleId;
    row.encrypted = item.isEncrypted;
    // A note outside any folder carries folder id 0, since the field holds a plain number.
    row.folderId = folderId.value_or(0);
    row.holdMs = kPhoneRowsHoldMs;
    return row;
}

NotesRow phoneRowsEnd()
{
    // A gap has no text to indent, so the closing space of 80 travels in the indent field.
    return phoneRowsOf(NotesRow::Kind::Gap, QString(), kPhoneRowsEndSpace);
}

} // namespace

QString NotesPhoneRows::formatDate(const QString& text)
{
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        // Returning the input keeps an unknown date format readable instead of leaving the row
        // blank.
        return text;
    }
    const QDate date = parsed.date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

std::optional<std::vector<NotesRow>> NotesPhoneRows::folderList(
    const AsyncValue<std::vector<FolderDTO>>& folders, const AsyncValue<std::vector<LibraryItem>>& unfiled)
{
    // Errors are tested before values, so a list that has both shows the error. The folders come
    // first: while they fail or load, the state of the unfiled notes is not looked at.
    if (folders.hasError()) {
        return std::vector<NotesRow> { phoneRowsError(kPhoneRowsFoldersFailed) };
    }
    if (!folders.hasValue()) {
        return std::vector<NotesRow> { phoneRowsOf(NotesRow::Kind::Progress) };
    }
    if (unfiled.hasError()) {
        return std::vector<NotesRow> { phoneRowsError(kPhoneRowsLoadFailed) };
    }
    if (!unfiled.hasValue()) {
        return std::vector<NotesRow> { phoneRowsOf(NotesRow::Kind::Progress) };
    }
    std::vector<NotesRow> rows;
    bool anyFolder = false;
    for (const FolderDTO& folder : folders.value()) {
        // Nested folders are left out here; noteList shows them inside their parent.
        if (folder.parentId) {
            continue;
        }
        // The header is added with the first top-level folder, so a list of nested folders alone
        // gets no header.
        if (!anyFolder) {
            rows.push_back(phoneRowsOf(NotesRow::Kind::Header, kPhoneRowsFolders));
            anyFolder = true;
        }
        NotesRow row = phoneRowsOf(NotesRow::Kind::Folder, folder.name);
        row.detail = QString::number(folder.itemCount);
        row.folderId = folder.id;
        row.holdMs = kPhoneRowsHoldMs;
        row.acceptsFolders = true;
        rows.push_back(row);
    }
    if (!anyFolder && unfiled.value().empty()) {
        return std::nullopt;
    }
    if (anyFolder) {
        rows.push_back(phoneRowsOf(NotesRow::Kind::Gap));
    }
    if (!unfiled.value().empty()) {
        rows.push_back(phoneRowsOf(NotesRow::Kind::Header, kPhoneRowsUnfiled));
        for (const LibraryItem& item : unfiled.value()) {
            rows.push_back(phoneRowsNote(item, std::nullopt));
        }
    }
    // Two top-level folders and one unfiled note give seven rows: header, two folders, gap,
    // header, note and closing gap.
    rows.push_back(phoneRowsEnd());
    return rows;
}

std::optional<std::vector<NotesRow>> NotesPhoneRows::noteList(std::optional<qint64> folderId,
    const AsyncValue<std::vector<FolderDTO>>& folders, const AsyncValue<std::vector<LibraryItem>>& items,
    const AsyncValue<std::vector<FolderBookEntry>>& books, const QSet<qint64>& expandedBooks,
    const std::function<AsyncValue<std::vector<LibraryItem>>(qint64)>& chapters)
{
    // Only folders and items hold the list back. Books and chapters may still be loading or have
    // failed, and the rest is shown without them.
    if (folders.hasError()) {
        return std::vector<NotesRow> { phoneRowsError(kPhoneRowsLoadFailed) };
    }
    if (!folders.hasValue()) {
        return std::vector<NotesRow> { phoneRowsOf(NotesRow::Kind::Progress) };
    }
    if (items.hasError()) {
        return std::vector<NotesRow> { phoneRowsError(kPhoneRowsLoadFailed) };
    }
    if (!items.hasValue()) {
        return std::vector<NotesRow> { phoneRowsOf(NotesRow::Kind::Progress) };
    }
    std::vector<NotesRow> rows;
    for (const FolderDTO& folder : folders.value()) {
        // Both sides are optional, and two empty ones compare equal: without a folder id this
        // picks the top-level folders.
        if (folder.parentId != folderId) {
            continue;
        }
        // Sub-folders take notes without a highlight and are neither dragged nor reordered.
        NotesRow row = phoneRowsOf(NotesRow::Kind::SubFolder, folder.name);
        row.folderId = folder.id;
        row.dropHighlight = false;
        rows.push_back(row);
    }
    // At this point the rows hold nothing but sub-folders, so this means neither sub-folders nor
    // notes.
    if (rows.empty() && items.value().empty()) {
        return std::nullopt;
    }
    QSet<qint64> bookIds;
    // Until the books are loaded the set stays empty, and a book's item appears as an ordinary
    // note row.
    if (folderId && books.isData()) {
        for (const FolderBookEntry& book : books.value()) {
            bookIds.insert(book.articleId);
        }
    }
    for (const LibraryItem& item : items.value()) {
        if (!item.articleId || !bookIds.contains(*item.articleId)) {
            rows.push_back(phoneRowsNote(item, folderId));
            continue;
        }
        const qint64 bookId = *item.articleId;
        // The row keeps the name as stored; the painter shows a placeholder for an empty one.
        NotesRow book = phoneRowsOf(NotesRow::Kind::Book, item.name);
        book.articleId = bookId;
        book.noteId = item.id;
        book.folderId = folderId.value_or(0);
        book.expanded = expandedBooks.contains(bookId);
        rows.push_back(book);
        if (!book.expanded) {
            continue;
        }
        // The chapters are requested for expanded books alone. A first load shows a progress row,
        // while a list being read again keeps its chapters; a failed one adds no row under the
        // book.
        const auto list = chapters(bookId);
        if (!list.hasValue() && list.isLoading()) {
            rows.push_back(phoneRowsOf(NotesRow::Kind::Progress, QString(), kPhoneRowsChapterIndent));
        } else if (list.hasValue() && !list.hasError()) {
            for (const LibraryItem& chapter : list.value()) {
                NotesRow row = phoneRowsOf(NotesRow::Kind::Chapter, chapter.name, kPhoneRowsChapterIndent);
                row.noteId = chapter.id;
                row.articleId = chapter.articleId;
                rows.push_back(row);
            }
        }
    }
    rows.push_back(phoneRowsEnd());
    return rows;
}

QString NotesPhoneRows::folderName(std::optional<qint64> folderId, const AsyncValue<std::vector<FolderDTO>>& folders)
{
    if (!folderId) {
        return kPhoneRowsAllNotes;
    }
    if (folders.isData()) {
        for (const FolderDTO& folder : folders.value()) {
            if (folder.id == *folderId) {
                return folder.name;
            }
        }
    }
    // Reached while the folders are not available, or when the id is not among them.
    return kPhoneRowsFolders;
}

} // namespace kestrine
