/*
 * Declares folders and articles, whose integer keys SQLite assigns when an insert leaves `id` out.
 * Folder nesting through parent_id and the folder_id of an article are plain nullable integers
 * without REFERENCES, so the database neither checks them nor reacts when a folder is removed;
 * code that deletes a folder has to deal with its children and articles. The sync_id of an article
 * is UNIQUE but nullable: SQLite treats nulls as distinct, so many articles may have none, while
 * two with the same value are refused. The sync_id of a folder has no such constraint.
 */
#pragma once

// The notes library: folders and articles. Each table is declared once; its records and
// description follow from the declaration (see table_description.h).

#include "core/persistence/table_description.h"

namespace kestrine {

// The key is spelled out in the constraint of `id` because SQLite accepts AUTOINCREMENT only
// directly after INTEGER PRIMARY KEY on the column. It keeps ids from being used again: after rows
// 1, 2 and 3, deleting 3 makes the next insert 4, where a plain integer key would give 3 again.
// updated_time and last_modified_at have no default and stay null until a write sets them.
// is_deleted and deleted_at are independent columns, so code that marks a folder as deleted has to
// keep the two in agreement.
#define KESTRINE_FOLDERS_COLUMNS(X)                                                                                    \
    X(id, "id", Integer, NotNull, Opt, "", "PRIMARY KEY AUTOINCREMENT", 0)                                             \
    X(name, "name", Text, NotNull, Req, "", "", 255)                                                                   \
    X(sortOrder, "sort_order", Integer, Null, Opt, "", "", 0)                                                          \
    X(userId, "user_id", Text, Null, Opt, "", "", 0)                                                                   \
    X(createdTime, "created_time", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                    \
    X(updatedTime, "updated_time", DateTime, Null, Opt, "", "", 0)                                                     \
    X(isSystem, "is_system", Boolean, NotNull, Opt, "0", "", 0)                                                        \
    X(remoteId, "remote_id", Integer, Null, Opt, "", "", 0)                                                            \
    X(isLocalOnly, "is_local_only", Boolean, NotNull, Opt, "0", "", 0)                                                 \
    X(parentId, "parent_id", Integer, Null, Opt, "", "", 0)                                                            \
    X(syncId, "sync_id", Text, Null, Opt, "", "", 0)                                                                   \
    X(version, "version", Integer, NotNull, Opt, "1", "", 0)                                                           \
    X(isDeleted, "is_deleted", Boolean, NotNull, Opt, "0", "", 0)                                                      \
    X(deletedAt, "deleted_at", DateTime, Null, Opt, "", "", 0)                                                         \
    X(lastModifiedAt, "last_modified_at", DateTime, Null, Opt, "", "", 0)

// NoRowid has to agree with the key: `id` already is the row id, so a further rowid field would
// name the same value twice. The cells are then exactly the columns, 15 here and 20 for articles,
// well inside the 64 bits of the present mask that validate() takes.
KESTRINE_DECLARE_TABLE(FoldersTable, Folder, FoldersCompanion, "folders", KESTRINE_FOLDERS_COLUMNS, NoRowid)

#define KESTRINE_ARTICLES_COLUMNS(X)                                                                                   \
    X(id, "id", Integer, NotNull, Opt, "", "PRIMARY KEY AUTOINCREMENT", 0)                                             \
    X(userId, "user_id", Text, Null, Opt, "", "", 0)                                                                   \
    X(title, "title", Text, Null, Opt, "", "", 0)                                                                      \
    X(sourceType, "source_type", Text, NotNull, Req, "", "", 0)                                                        \
    X(sourceUrl, "source_url", Text, Null, Opt, "", "", 0)                                                             \
    X(fileName, "file_name", Text, Null, Opt, "", "", 0)                                                               \
    X(status, "status", Text, NotNull, Opt, "'DRAFT'", "", 0)                                                          \
    X(avgCorrectRate, "avg_correct_rate", Real, Null, Opt, "", "", 0)                                                  \
    X(readCount, "read_count", Integer, NotNull, Opt, "0", "", 0)                                                      \
    X(createdTime, "created_time", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                    \
    X(updatedTime, "updated_time", DateTime, Null, Opt, "", "", 0)                                                     \
    X(folderId, "folder_id", Integer, Null, Opt, "", "", 0)                                                            \
    X(sourceBookId, "source_book_id", Integer, Null, Opt, "", "", 0)                                                   \
    X(sortOrder, "sort_order", Integer, NotNull, Opt, "0", "", 0)                                                      \
    X(syncId, "sync_id", Text, Null, Opt, "", "UNIQUE", 0)                                                             \
    X(serverArticleId, "server_article_id", Integer, Null, Opt, "", "", 0)                                             \
    X(version, "version", Integer, NotNull, Opt, "1", "", 0)                                                           \
    X(syncStatus, "sync_status", Text, NotNull, Opt, "'none'", "", 0)                                                  \
    X(deletedAt, "deleted_at", DateTime, Null, Opt, "", "", 0)                                                         \
    X(lastModifiedAt, "last_modified_at", DateTime, Null, Opt, "", "", 0)

KESTRINE_DECLARE_TABLE(ArticlesTable, Article, ArticlesCompanion, "articles", KESTRINE_ARTICLES_COLUMNS, NoRowid)

} // namespace kestrine
