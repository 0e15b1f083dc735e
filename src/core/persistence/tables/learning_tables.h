/*
 * Declares the chain from notebooks to documents to the annotations and reading progress of a
 * document, where each child names its parent through REFERENCES, so parents are written first
 * when foreign keys are enforced. The annotation columns sit in a macro that takes the document
 * constraint as an argument, so an edit there changes every table built from it. Reading progress
 * has a key of two columns; though owner_id is an integer, such a key is not SQLite's row id,
 * hence WithRowid. A typed select of documents names every column, so it also reads the whole
 * original_bytes blob.
 */
#pragma once

// Notebooks, documents, annotations and reading progress. Each table is declared once; its records and
// description follow from the declaration (see table_description.h).

#include "core/persistence/table_description.h"

namespace kestrine {

// Default strings are SQL text, so a text default needs its own single quotes: 'localOnly' is a
// literal, while the bare word would be read as an identifier. The "0" of archived does count as a
// default, because hasDefault() tests for the terminator and the character '0' is not that.
// color_value and english_level are NOT NULL without a default, so an insert must give them,
// unlike english_level in local_users, which falls back to 3. A name of 80 passes the length check
// and one of 81 does not; the limit is not part of the column definition, so changing it leaves
// the SQL schema alone.
#define KESTRINE_NOTEBOOKS_COLUMNS(X)                                                                                  \
    X(id, "id", Text, NotNull, Req, "", "", 0)                                                                         \
    X(ownerId, "owner_id", Integer, NotNull, Req, "", "", 0)                                                           \
    X(name, "name", Text, NotNull, Req, "", "", 80)                                                                    \
    X(description, "description", Text, NotNull, Opt, "''", "", 0)                                                     \
    X(colorValue, "color_value", Integer, NotNull, Req, "", "", 0)                                                     \
    X(englishLevel, "english_level", Integer, NotNull, Req, "", "", 0)                                                 \
    X(archived, "archived", Boolean, NotNull, Opt, "0", "", 0)                                                         \
    X(localVersion, "local_version", Integer, NotNull, Opt, "1", "", 0)                                                \
    X(serverVersion, "server_version", Integer, Null, Opt, "", "", 0)                                                  \
    X(syncStatus, "sync_status", Text, NotNull, Opt, "'localOnly'", "", 0)                                             \
    X(createdAt, "created_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                        \
    X(updatedAt, "updated_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                        \
    X(deletedAt, "deleted_at", DateTime, Null, Opt, "", "", 0)

// The create statement uses IF NOT EXISTS, so a column added to a list does not reach a database
// that already has the table; that takes an ALTER TABLE ADD COLUMN. SQLite limits what such a
// column may be: it cannot be UNIQUE or a primary key, a NOT NULL column needs a non-null default,
// and a table with rows refuses a computed default such as KESTRINE_SQL_NOW. A column like
// local_version, NOT NULL with default 1, can be added, and existing rows then read as 1.
KESTRINE_DECLARE_TABLE(NotebooksTable, Notebook, NotebooksCompanion, "notebooks", KESTRINE_NOTEBOOKS_COLUMNS, WithRowid)

#define KESTRINE_DOCUMENTS_COLUMNS(X)                                                                                  \
    X(originalBytes, "original_bytes", Blob, Null, Opt, "", "", 0)                                                     \
    X(originalFileName, "original_file_name", Text, Null, Opt, "", "", 0)                                              \
    X(id, "id", Text, NotNull, Req, "", "", 0)                                                                         \
    X(notebookId, "notebook_id", Text, NotNull, Req, "", "REFERENCES notebooks (id)", 0)                               \
    X(ownerId, "owner_id", Integer, NotNull, Req, "", "", 0)                                                           \
    X(title, "title", Text, NotNull, Req, "", "", 200)                                                                 \
    X(sourceType, "source_type", Text, NotNull, Opt, "'text'", "", 0)                                                  \
    X(sourceUri, "source_uri", Text, Null, Opt, "", "", 0)                                                             \
    X(originalContent, "original_content", Text, NotNull, Req, "", "", 0)                                              \
    X(content, "content", Text, NotNull, Req, "", "", 0)                                                               \
    X(localVersion, "local_version", Integer, NotNull, Opt, "1", "", 0)                                                \
    X(serverVersion, "server_version", Integer, Null, Opt, "", "", 0)                                                  \
    X(syncStatus, "sync_status", Text, NotNull, Opt, "'localOnly'", "", 0)                                             \
    X(createdAt, "created_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                        \
    X(updatedAt, "updated_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                        \
    X(deletedAt, "deleted_at", DateTime, Null, Opt, "", "", 0)

KESTRINE_DECLARE_TABLE(DocumentsTable, Document, DocumentsCompanion, "documents", KESTRINE_DOCUMENTS_COLUMNS, WithRowid)

// The columns of an annotation, with the constraint of `document_id` as a parameter: the
// annotations of notes (note_annotation_tables.h) have the same columns without the reference.
#define KESTRINE_ANNOTATION_COLUMNS_WITH(X, documentConstraint)                                                        \
    X(id, "id", Text, NotNull, Req, "", "", 0)                                                                         \
    X(documentId, "document_id", Text, NotNull, Req, "", documentConstraint, 0)                                        \
    X(ownerId, "owner_id", Integer, NotNull, Req, "", "", 0)                                                           \
    X(type, "type", Text, NotNull, Req, "", "", 0)                                                                     \
    X(colorValue, "color_value", Integer, NotNull, Req, "", "", 0)                                                     \
    X(selectedText, "selected_text", Text, NotNull, Req, "", "", 0)                                                    \
    X(startOffset, "start_offset", Integer, NotNull, Req, "", "", 0)                                                   \
    X(endOffset, "end_offset", Integer, NotNull, Req, "", "", 0)                                                       \
    X(note, "note", Text, NotNull, Opt, "''", "", 0)                                                                   \
    X(localVersion, "local_version", Integer, NotNull, Opt, "1", "", 0)                                                \
    X(serverVersion, "server_version", Integer, Null, Opt, "", "", 0)                                                  \
    X(syncStatus, "sync_status", Text, NotNull, Opt, "'localOnly'", "", 0)                                             \
    X(createdAt, "created_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                        \
    X(updatedAt, "updated_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                        \
    X(deletedAt, "deleted_at", DateTime, Null, Opt, "", "", 0)

#define KESTRINE_ANNOTATIONS_COLUMNS(X) KESTRINE_ANNOTATION_COLUMNS_WITH(X, "REFERENCES documents (id)")

KESTRINE_DECLARE_TABLE(
    AnnotationsTable, Annotation, AnnotationsCompanion, "annotations", KESTRINE_ANNOTATIONS_COLUMNS, WithRowid)

#define KESTRINE_READING_PROGRESS_ENTRIES_COLUMNS(X)                                                                   \
    X(documentId, "document_id", Text, NotNull, Req, "", "REFERENCES documents (id)", 0)                               \
    X(ownerId, "owner_id", Integer, NotNull, Req, "", "", 0)                                                           \
    X(characterOffset, "character_offset", Integer, NotNull, Opt, "0", "", 0)                                          \
    X(lastReadAt, "last_read_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                     \
    X(syncStatus, "sync_status", Text, NotNull, Opt, "'localOnly'", "", 0)

KESTRINE_DECLARE_TABLE(ReadingProgressEntriesTable, ReadingProgressEntry, ReadingProgressEntriesCompanion,
    "reading_progress_entries", KESTRINE_READING_PROGRESS_ENTRIES_COLUMNS, WithRowid)

} // namespace kestrine
