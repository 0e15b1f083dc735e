/*
 * Defines the note_annotations table from the column list its header declares it with.
 */
#include "core/persistence/tables/note_annotation_tables.h"

namespace kestrine {

KESTRINE_DEFINE_TABLE(NoteAnnotationsTable, NoteAnnotationRow, NoteAnnotationsCompanion, "note_annotations",
    KESTRINE_NOTE_ANNOTATIONS_COLUMNS, WithRowid, "id")

} // namespace kestrine
