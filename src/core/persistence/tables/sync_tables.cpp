/*
 * Defines the upload queue and attachment tables from their headers' lists; both take NoRowid with
 * integer id keys.
 */
#include "core/persistence/tables/sync_tables.h"

namespace kestrine {

KESTRINE_DEFINE_TABLE(
    SyncQueueTable, SyncQueueData, SyncQueueCompanion, "sync_queue", KESTRINE_SYNC_QUEUE_COLUMNS, NoRowid, "id")

KESTRINE_DEFINE_TABLE(
    AttachmentsTable, Attachment, AttachmentsCompanion, "attachments", KESTRINE_ATTACHMENTS_COLUMNS, NoRowid, "id")

} // namespace kestrine
