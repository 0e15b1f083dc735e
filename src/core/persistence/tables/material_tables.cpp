/*
 * Defines the book reading record, user material and EPUB chapter tables; each has one integer
 * key, `id`, so none of the insert records needs a separate rowid field.
 */
#include "core/persistence/tables/material_tables.h"

namespace kestrine {

KESTRINE_DEFINE_TABLE(UserBookReadRecordsTable, UserBookReadRecord, UserBookReadRecordsCompanion,
    "user_book_read_records", KESTRINE_USER_BOOK_READ_RECORDS_COLUMNS, NoRowid, "id")

KESTRINE_DEFINE_TABLE(UserMaterialsTable, UserMaterial, UserMaterialsCompanion, "user_materials",
    KESTRINE_USER_MATERIALS_COLUMNS, NoRowid, "id")

KESTRINE_DEFINE_TABLE(LocalEpubChaptersTable, LocalEpubChapter, LocalEpubChaptersCompanion, "local_epub_chapters",
    KESTRINE_LOCAL_EPUB_CHAPTERS_COLUMNS, NoRowid, "id")

} // namespace kestrine
