#pragma once

#include <QHash>

namespace kestrine {

// Where the import of one feed note into the learner's library stands.
enum class NoteImportStatus { Idle, Importing, Done };

// The import status of every note imported in this run, by note id; a note without an entry is idle.
using NoteImportStatuses = QHash<qint64, NoteImportStatus>;

// The one rule of the feed card and the note page for a copy into the learner's library: it shows
// as done ("已导入", "已添加") only when at least one document went in.
inline bool libraryCopyShowsDone(int copied)
{
    return copied > 0;
}

} // namespace kestrine
