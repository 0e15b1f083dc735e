#pragma once

#include "core/json/json.h"

#include <QString>

namespace kestrine {

// One chapter of a book as markdown: from the service, or built from a local chapter row and its
// chapter file, so local and server books go through the same code.
struct PublicBookChapter {
    // The service's chapter id, or the local chapter row's id.
    qint64 id = 0;
    qint64 materialId = 0;
    QString title {};
    // "" when the reply did not carry the text (it is then fetched on its own).
    QString content {};
    // The position in the book, from 1.
    qint64 sortOrder = 0;
    // The chapter file's name, "" when none.
    QString filename {};

    // Numbers (cut to integers) or absent for the ids and the sort order, text or absent for the
    // rest; a value of another kind fails with a FormatError.
    static PublicBookChapter fromJson(const Json& map);

    bool operator==(const PublicBookChapter&) const = default;
};

} // namespace kestrine
