/*
 * Defines the folder and article tables, both keyed by an integer `id` that SQLite can assign.
 */
#include "core/persistence/tables/library_tables.h"

namespace kestrine {

KESTRINE_DEFINE_TABLE(FoldersTable, Folder, FoldersCompanion, "folders", KESTRINE_FOLDERS_COLUMNS, NoRowid, "id")

KESTRINE_DEFINE_TABLE(ArticlesTable, Article, ArticlesCompanion, "articles", KESTRINE_ARTICLES_COLUMNS, NoRowid, "id")

} // namespace kestrine
