#pragma once

#include <QString>

#include <optional>

namespace kestrine {

// One row of a notes list (the desktop tree and the phone lists): what it shows and what it stands
// for. Rows are values; a list is rebuilt from the providers and the page's fields.
struct NotesRow {
    enum class Kind { Header, Message, Progress, Gap, Folder, SubFolder, Book, Chapter, Note };
    enum class Button { None, HeaderAdd, Menu, Open, Expand, Delete };

    Kind kind = Kind::Note;
    QString text;
    // The item count of a folder or book, or the date of a note.
    QString detail;
    // Left inset of the row's content in pixels.
    int indent = 0;
    // Folder rows: the folder; note rows: the folder they lie in (0: none).
    qint64 folderId = 0;
    QString noteId;
    // Notes and chapters: their `articles` row; books: the book's row.
    std::optional<qint64> articleId;
    bool expanded = false;
    bool selected = false;
    bool encrypted = false;
    bool error = false;
    // Headers: a "+" at the right end.
    bool headerAdd = false;
    // Long press that starts a drag, in ms; 0: the row cannot be dragged.
    int holdMs = 0;
    // Folder rows: drop colours while something hovers; whether a folder may be dropped here.
    bool dropHighlight = true;
    bool acceptsFolders = false;

    bool isFocusable() const
    {
        return kind == Kind::Folder || kind == Kind::SubFolder || kind == Kind::Book || kind == Kind::Chapter
            || kind == Kind::Note;
    }
    bool isDropTarget() const { return kind == Kind::Folder || kind == Kind::SubFolder; }
    // Identifies the row across rebuilds (keyboard focus).
    QString key() const
    {
        return QString::number(int(kind)) + QLatin1Char(':') + QString::number(folderId) + QLatin1Char(':') + noteId
            + QLatin1Char(':') + QString::number(articleId.value_or(-1));
    }
};

} // namespace kestrine
