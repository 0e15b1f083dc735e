#pragma once

// The upload queue of the notes library and note attachments. Each table is declared once; its records and
// description follow from the declaration (see table_description.h).
//
// A queued task belongs to the account that queued it (`owner_id`, the user id) and goes out only
// while that account is signed in; a task without one (queued before tasks named their account,
// when no account's session was kept) is held and sent for nobody.

#include "core/persistence/table_description.h"

namespace kestrine {

#define KESTRINE_SYNC_QUEUE_COLUMNS(X)                                                                                 \
    X(id, "id", Integer, NotNull, Opt, "", "PRIMARY KEY AUTOINCREMENT", 0)                                             \
    X(resourceType, "resource_type", Text, NotNull, Req, "", "", 0)                                                    \
    X(resourceUuid, "resource_uuid", Text, NotNull, Req, "", "", 0)                                                    \
    X(opType, "op_type", Text, NotNull, Req, "", "", 0)                                                                \
    X(localVersion, "local_version", Integer, NotNull, Opt, "1", "", 0)                                                \
    X(lastModifyAt, "last_modify_at", Integer, NotNull, Opt, "0", "", 0)                                               \
    X(syncStatus, "sync_status", Text, NotNull, Opt, "'pending'", "", 0)                                               \
    X(retryCount, "retry_count", Integer, NotNull, Opt, "0", "", 0)                                                    \
    X(nextRetryAt, "next_retry_at", Integer, NotNull, Opt, "0", "", 0)                                                 \
    X(errorMsg, "error_msg", Text, Null, Opt, "", "", 0)                                                               \
    X(ownerId, "owner_id", Integer, Null, Opt, "", "", 0)

KESTRINE_DECLARE_TABLE(
    SyncQueueTable, SyncQueueData, SyncQueueCompanion, "sync_queue", KESTRINE_SYNC_QUEUE_COLUMNS, NoRowid)

#define KESTRINE_ATTACHMENTS_COLUMNS(X)                                                                                \
    X(id, "id", Integer, NotNull, Opt, "", "PRIMARY KEY AUTOINCREMENT", 0)                                             \
    X(articleId, "article_id", Integer, Null, Opt, "", "", 0)                                                          \
    X(docId, "doc_id", Text, Null, Opt, "", "", 0)                                                                     \
    X(fileName, "file_name", Text, NotNull, Req, "", "", 0)                                                            \
    X(fileSize, "file_size", Integer, NotNull, Req, "", "", 0)                                                         \
    X(subject, "subject", Text, Null, Opt, "", "", 0)                                                                  \
    X(mimeType, "mime_type", Text, Null, Opt, "", "", 0)                                                               \
    X(fileUrl, "file_url", Text, Null, Opt, "", "", 0)                                                                 \
    X(serverAttachmentId, "server_attachment_id", Integer, Null, Opt, "", "", 0)                                       \
    X(syncStatus, "sync_status", Text, NotNull, Opt, "'synced'", "", 0)                                                \
    X(createdAt, "created_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                        \
    X(updatedAt, "updated_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)

KESTRINE_DECLARE_TABLE(
    AttachmentsTable, Attachment, AttachmentsCompanion, "attachments", KESTRINE_ATTACHMENTS_COLUMNS, NoRowid)

} // namespace kestrine
