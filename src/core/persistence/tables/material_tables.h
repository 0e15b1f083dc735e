/*
 * Declares reading records, user materials and the chapters that belong to a material, all with
 * integer keys that SQLite assigns and does not use again. None of the columns has a REFERENCES
 * constraint: material_id, book_id and folder_id are bare integers, so deleting a material leaves
 * its chapters behind unless the caller removes them. A chapter inserted without a sort_order gets
 * 1, so chapters added that way tie and need explicit values to have a defined order. Materials
 * and chapters set no maximum length, so names and titles of any length, even empty ones, pass the
 * length check.
 */
#pragma once

// Learning materials, EPUB chapters and book reading records. Each table is declared once; its records and
// description follow from the declaration (see table_description.h).

#include "core/persistence/table_description.h"

namespace kestrine {

// Only `id` is unique here: two inserts for user 7 and book 12 give two rows with different ids.
// Code that wants one record per user and book has to look for an existing row first. user_id is
// an integer in this table but text in folders and articles, so the values need converting before
// they are compared or joined. created_time is filled with the current second when left out, while
// updated_time stays null until it is written.
#define KESTRINE_USER_BOOK_READ_RECORDS_COLUMNS(X)                                                                     \
    X(id, "id", Integer, NotNull, Opt, "", "PRIMARY KEY AUTOINCREMENT", 0)                                             \
    X(userId, "user_id", Integer, NotNull, Req, "", "", 0)                                                             \
    X(bookId, "book_id", Integer, NotNull, Req, "", "", 0)                                                             \
    X(folderId, "folder_id", Integer, Null, Opt, "", "", 0)                                                            \
    X(createdTime, "created_time", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                    \
    X(updatedTime, "updated_time", DateTime, Null, Opt, "", "", 0)

// With NoRowid the six cells match the six columns. An insert must give user_id and book_id, bits
// 1 and 2 of the present mask, or 0b000110; `id` at bit 0 may be missing, and SQLite then picks
// the next value. Moving a row in the list above shifts these positions, so cells should be found
// through the table description rather than by fixed numbers.
KESTRINE_DECLARE_TABLE(UserBookReadRecordsTable, UserBookReadRecord, UserBookReadRecordsCompanion,
    "user_book_read_records", KESTRINE_USER_BOOK_READ_RECORDS_COLUMNS, NoRowid)

#define KESTRINE_USER_MATERIALS_COLUMNS(X)                                                                             \
    X(id, "id", Integer, NotNull, Opt, "", "PRIMARY KEY AUTOINCREMENT", 0)                                             \
    X(remoteId, "remote_id", Integer, Null, Opt, "", "", 0)                                                            \
    X(userId, "user_id", Integer, NotNull, Req, "", "", 0)                                                             \
    X(name, "name", Text, NotNull, Req, "", "", 0)                                                                     \
    X(description, "description", Text, NotNull, Opt, "''", "", 0)                                                     \
    X(type, "type", Text, NotNull, Req, "", "", 0)                                                                     \
    X(scope, "scope", Text, NotNull, Opt, "'PERSONAL'", "", 0)                                                         \
    X(url, "url", Text, NotNull, Opt, "''", "", 0)                                                                     \
    X(originalFileUrl, "original_file_url", Text, NotNull, Opt, "''", "", 0)                                           \
    X(fileSuffix, "file_suffix", Text, NotNull, Req, "", "", 0)                                                        \
    X(sourceType, "source_type", Text, NotNull, Req, "", "", 0)                                                        \
    X(category, "category", Text, NotNull, Opt, "''", "", 0)                                                           \
    X(coverUrl, "cover_url", Text, Null, Opt, "", "", 0)                                                               \
    X(author, "author", Text, Null, Opt, "", "", 0)                                                                    \
    X(status, "status", Text, Null, Opt, "", "", 0)                                                                    \
    X(localFilePath, "local_file_path", Text, Null, Opt, "", "", 0)                                                    \
    X(syncStatus, "sync_status", Text, NotNull, Opt, "'localOnly'", "", 0)                                             \
    X(createdAt, "created_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                        \
    X(updatedAt, "updated_at", DateTime, Null, Opt, "", "", 0)

KESTRINE_DECLARE_TABLE(UserMaterialsTable, UserMaterial, UserMaterialsCompanion, "user_materials",
    KESTRINE_USER_MATERIALS_COLUMNS, NoRowid)

#define KESTRINE_LOCAL_EPUB_CHAPTERS_COLUMNS(X)                                                                        \
    X(id, "id", Integer, NotNull, Opt, "", "PRIMARY KEY AUTOINCREMENT", 0)                                             \
    X(materialId, "material_id", Integer, NotNull, Req, "", "", 0)                                                     \
    X(title, "title", Text, NotNull, Req, "", "", 0)                                                                   \
    X(content, "content", Text, Null, Opt, "", "", 0)                                                                  \
    X(sortOrder, "sort_order", Integer, NotNull, Opt, "1", "", 0)                                                      \
    X(filename, "filename", Text, NotNull, Opt, "''", "", 0)                                                           \
    X(createdAt, "created_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                        \
    X(updatedAt, "updated_at", DateTime, Null, Opt, "", "", 0)

KESTRINE_DECLARE_TABLE(LocalEpubChaptersTable, LocalEpubChapter, LocalEpubChaptersCompanion, "local_epub_chapters",
    KESTRINE_LOCAL_EPUB_CHAPTERS_COLUMNS, NoRowid)

} // namespace kestrine
