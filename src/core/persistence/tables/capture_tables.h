/*
 * Declares the tables that tie stored assets to documents, and the pages and ink notes that point
 * at those assets. The references set the order of writes when foreign keys are enforced: the
 * document first, then its local_assets rows, then the source_pages or ink_notes rows that name
 * them, with deletes in the reverse order. In source_pages only asset_key is a reference;
 * original_asset_key is plain nullable text, so the database does not check that its asset exists.
 */
#pragma once

// Asset files, source pages and ink notes of documents. Each table is declared once; its records and
// description follow from the declaration (see table_description.h).

#include "core/persistence/table_description.h"

namespace kestrine {

// This table has no nullable column and no default, so an insert must give all five columns: bits
// 0 to 4 of the present mask, 0x1F. The `key` column is the target of asset_key, vector_key and
// preview_key in the tables below, which quote it in their REFERENCES text because KEY is an SQL
// keyword. Renaming it means changing those strings as well, since the compiler does not look
// inside them.
#define KESTRINE_LOCAL_ASSETS_COLUMNS(X)                                                                               \
    X(key, "key", Text, NotNull, Req, "", "", 0)                                                                       \
    X(ownerId, "owner_id", Integer, NotNull, Req, "", "", 0)                                                           \
    X(documentId, "document_id", Text, NotNull, Req, "", "REFERENCES documents (id)", 0)                               \
    X(mediaType, "media_type", Text, NotNull, Req, "", "", 0)                                                          \
    X(byteLength, "byte_length", Integer, NotNull, Req, "", "", 0)

// With a text key SQLite still keeps a separate row id, and WithRowid gives the insert record a
// field for it. That makes six cells for five columns, the rowid being cell 5, and it is not among
// the columns an insert must give.
KESTRINE_DECLARE_TABLE(
    LocalAssetsTable, LocalAsset, LocalAssetsCompanion, "local_assets", KESTRINE_LOCAL_ASSETS_COLUMNS, WithRowid)

#define KESTRINE_SOURCE_PAGES_COLUMNS(X)                                                                               \
    X(id, "id", Text, NotNull, Req, "", "", 0)                                                                         \
    X(documentId, "document_id", Text, NotNull, Req, "", "REFERENCES documents (id)", 0)                               \
    X(ownerId, "owner_id", Integer, NotNull, Req, "", "", 0)                                                           \
    X(pageNumber, "page_number", Integer, NotNull, Req, "", "", 0)                                                     \
    X(assetKey, "asset_key", Text, NotNull, Req, "", "REFERENCES local_assets (\"key\")", 0)                           \
    X(originalAssetKey, "original_asset_key", Text, Null, Opt, "", "", 0)                                              \
    X(transcript, "transcript", Text, NotNull, Opt, "''", "", 0)                                                       \
    X(rawTranscript, "raw_transcript", Text, NotNull, Opt, "''", "", 0)                                                \
    X(startOffset, "start_offset", Integer, NotNull, Opt, "0", "", 0)                                                  \
    X(contentVersion, "content_version", Integer, NotNull, Req, "", "", 0)                                             \
    X(mappingKind, "mapping_kind", Text, NotNull, Opt, "'page'", "", 0)

KESTRINE_DECLARE_TABLE(
    SourcePagesTable, SourcePage, SourcePagesCompanion, "source_pages", KESTRINE_SOURCE_PAGES_COLUMNS, WithRowid)

#define KESTRINE_INK_NOTES_COLUMNS(X)                                                                                  \
    X(contentVersion, "content_version", Integer, NotNull, Opt, "1", "", 0)                                            \
    X(id, "id", Text, NotNull, Req, "", "", 0)                                                                         \
    X(documentId, "document_id", Text, NotNull, Req, "", "REFERENCES documents (id)", 0)                               \
    X(ownerId, "owner_id", Integer, NotNull, Req, "", "", 0)                                                           \
    X(quote, "quote", Text, NotNull, Req, "", "", 0)                                                                   \
    X(startOffset, "start_offset", Integer, NotNull, Req, "", "", 0)                                                   \
    X(vectorKey, "vector_key", Text, NotNull, Req, "", "REFERENCES local_assets (\"key\")", 0)                         \
    X(previewKey, "preview_key", Text, NotNull, Req, "", "REFERENCES local_assets (\"key\")", 0)                       \
    X(localVersion, "local_version", Integer, NotNull, Opt, "1", "", 0)                                                \
    X(updatedAt, "updated_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                        \
    X(deletedAt, "deleted_at", DateTime, Null, Opt, "", "", 0)

KESTRINE_DECLARE_TABLE(InkNotesTable, InkNote, InkNotesCompanion, "ink_notes", KESTRINE_INK_NOTES_COLUMNS, WithRowid)

} // namespace kestrine
