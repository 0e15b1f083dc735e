#pragma once

#include <QHash>

namespace kestrine {

// Where the import of one feed note into the learner's library stands.
enum class NoteImportStatus { Idle, Importing, Done };

// The import status of every note imported in this run, by note id; a note without an entry is idle.
using NoteImportStatuses = QHash<qint64, NoteImportStatus>;

} // namespace kestrine
