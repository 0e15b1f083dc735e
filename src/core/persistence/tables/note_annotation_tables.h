#pragma once

// Annotations of notes. The learning-document annotations refer to `documents`, so a row naming a
// note (an `articles` row) would be refused there with foreign keys on; notes keep theirs here, in
// the same columns and order, without that reference. `document_id` holds the note's `articles`
// row id as decimal text.

#include "core/persistence/tables/learning_tables.h"

namespace kestrine {

#define KESTRINE_NOTE_ANNOTATIONS_COLUMNS(X) KESTRINE_ANNOTATION_COLUMNS_WITH(X, "")

KESTRINE_DECLARE_TABLE(NoteAnnotationsTable, NoteAnnotationRow, NoteAnnotationsCompanion, "note_annotations",
    KESTRINE_NOTE_ANNOTATIONS_COLUMNS, WithRowid)

} // namespace kestrine
