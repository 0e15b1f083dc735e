#pragma once

#include <QString>

namespace kestrine {

// One book of a folder of the notes library, built from the local rows.
struct FolderBookEntry {
    // The row id of the book's `articles` row.
    qint64 articleId = 0;
    // The row's title, or "" when it has none.
    QString title;
    // Live chapter rows of the book.
    qint64 chapterCount = 0;

    bool operator==(const FolderBookEntry&) const = default;
};

} // namespace kestrine
