/*
 * Defines the notebook, document, annotation and reading progress tables. The first three are
 * keyed by a text `id`; reading progress is keyed by document_id and owner_id together, so a
 * document has one row per owner.
 */
#include "core/persistence/tables/learning_tables.h"

namespace kestrine {

KESTRINE_DEFINE_TABLE(
    NotebooksTable, Notebook, NotebooksCompanion, "notebooks", KESTRINE_NOTEBOOKS_COLUMNS, WithRowid, "id")

KESTRINE_DEFINE_TABLE(
    DocumentsTable, Document, DocumentsCompanion, "documents", KESTRINE_DOCUMENTS_COLUMNS, WithRowid, "id")

KESTRINE_DEFINE_TABLE(
    AnnotationsTable, Annotation, AnnotationsCompanion, "annotations", KESTRINE_ANNOTATIONS_COLUMNS, WithRowid, "id")

KESTRINE_DEFINE_TABLE(ReadingProgressEntriesTable, ReadingProgressEntry, ReadingProgressEntriesCompanion,
    "reading_progress_entries", KESTRINE_READING_PROGRESS_ENTRIES_COLUMNS, WithRowid, "document_id", "owner_id")

} // namespace kestrine
