#pragma once

// Annotations of notes. The learning-document annotations refer to `documents`, so a row naming a
// note (an `articles` row) would be refused there with foreign keys on; notes keep theirs here, in
// the same columns and order, without that reference. `document_id` holds the note's `articles`
// row id as decimal text.

#include "core/persistence/table_description.h"

namespace kestrine {

#define KESTRINE_NOTE_ANNOTATIONS_COLUMNS(X) \
    X(id,            "id",             Text,     NotNull, Req, "",               "", 0) \
    X(documentId,    "document_id",    Text,     NotNull, Req, "",               "", 0) \
    X(ownerId,       "owner_id",       Integer,  NotNull, Req, "",               "", 0) \
    X(type,          "type",           Text,     NotNull, Req, "",               "", 0) \
    X(colorValue,    "color_value",    Integer,  NotNull, Req, "",               "", 0) \
    X(selectedText,  "selected_text",  Text,     NotNull, Req, "",               "", 0) \
    X(startOffset,   "start_offset",   Integer,  NotNull, Req, "",               "", 0) \
    X(endOffset,     "end_offset",     Integer,  NotNull, Req, "",               "", 0) \
    X(note,          "note",           Text,     NotNull, Opt, "''",             "", 0) \
    X(localVersion,  "local_version",  Integer,  NotNull, Opt, "1",              "", 0) \
    X(serverVersion, "server_version", Integer,  Null,    Opt, "",               "", 0) \
    X(syncStatus,    "sync_status",    Text,     NotNull, Opt, "'localOnly'",    "", 0) \
    X(createdAt,     "created_at",     DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0) \
    X(updatedAt,     "updated_at",     DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0) \
    X(deletedAt,     "deleted_at",     DateTime, Null,    Opt, "",               "", 0)

KESTRINE_DECLARE_TABLE(NoteAnnotationsTable, NoteAnnotationRow, NoteAnnotationsCompanion, "note_annotations", KESTRINE_NOTE_ANNOTATIONS_COLUMNS, WithRowid)

} // namespace kestrine
