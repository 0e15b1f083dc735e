#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrine {

// One chapter written by the import: its position from 1 (also its sort order and the number in
// its file name) and its title.
struct EpubChapter {
    int position = 0;
    QString title;

    bool operator==(const EpubChapter&) const = default;
};

// What the chapter step gives: the chapters written, the pages left out because their text could not
// be read (damaged in the archive, or labelled with an encoding that lets nothing be read), each named
// by its title in the table of contents or else its path in the book, the table of contents when its
// text could not be read (the chapters then have their own titles), and the chapters written with
// bytes that were no text in their encoding (shown as U+FFFD, as a reading system shows them).
struct EpubChapters {
    std::vector<EpubChapter> chapters;
    QStringList unreadable;
    // The table of contents' path in the book.
    std::optional<QString> unreadableToc;
    QStringList partlyUnreadable;

    // Whether anything of the book could not be read.
    bool skippedAny() const
    {
        return !unreadable.isEmpty() || unreadableToc.has_value() || !partlyUnreadable.isEmpty();
    }
};

} // namespace kestrine
