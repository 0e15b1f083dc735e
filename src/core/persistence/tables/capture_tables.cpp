/*
 * Defines the asset, source page and ink note tables, each with a single text key, which is why
 * they all use WithRowid.
 */
#include "core/persistence/tables/capture_tables.h"

namespace kestrine {

KESTRINE_DEFINE_TABLE(
    LocalAssetsTable, LocalAsset, LocalAssetsCompanion, "local_assets", KESTRINE_LOCAL_ASSETS_COLUMNS, WithRowid, "key")

KESTRINE_DEFINE_TABLE(
    SourcePagesTable, SourcePage, SourcePagesCompanion, "source_pages", KESTRINE_SOURCE_PAGES_COLUMNS, WithRowid, "id")

KESTRINE_DEFINE_TABLE(
    InkNotesTable, InkNote, InkNotesCompanion, "ink_notes", KESTRINE_INK_NOTES_COLUMNS, WithRowid, "id")

} // namespace kestrine
