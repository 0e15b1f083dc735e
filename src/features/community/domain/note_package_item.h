#pragma once

#include "core/json/json.h"

#include <QString>

namespace kestrine {

// One library document of a collection note.
struct NotePackageItem {
    // The public library document; the service sends it as text (a number fails the parse).
    QString libraryDocId;
    QString docName;
    qint64 sortOrder = 0;

    static NotePackageItem fromJson(const Json& object);

    bool operator==(const NotePackageItem&) const = default;
};

} // namespace kestrine
