/*
 * Lists the tables and the index that make up the database, each with the SQL that creates it.
 * Both public functions build their value on the first call and return a reference to that same
 * object afterwards, so a caller may keep the reference. The index can be had alone or as the last
 * entry of the full list, which holds a copy of it.
 */
#include "core/persistence/schema.h"

#include "core/persistence/tables/app_tables.h"
#include "core/persistence/tables/capture_tables.h"
#include "core/persistence/tables/learning_tables.h"
#include "core/persistence/tables/library_tables.h"
#include "core/persistence/tables/material_tables.h"
#include "core/persistence/tables/note_annotation_tables.h"
#include "core/persistence/tables/study_tables.h"
#include "core/persistence/tables/sync_tables.h"
#include "core/persistence/tables/vocabulary_tables.h"

namespace kestrine {

namespace {

// The entity keeps the address of `table`, not a copy, so the table info must live as long as the
// entity does.
SchemaEntity tableEntity(const TableInfo& table)
{
    return { SchemaEntity::Kind::Table, table.name(), table.createStatement(), &table };
}

} // namespace

const SchemaEntity& syncQueueStatusIndex()
{
    // `table` stays null for an index. The statement has no IF NOT EXISTS, so SQLite rejects it
    // where the index is already there.
    static const SchemaEntity index { SchemaEntity::Kind::Index, QStringLiteral("idx_sync_queue_status"),
        QStringLiteral("CREATE INDEX idx_sync_queue_status ON sync_queue (sync_status, next_retry_at)") };
    return index;
}

const std::vector<SchemaEntity>& schemaEntities()
{
    // The order matters to whoever runs the statements in turn: SQLite can't create an index on a
    // table that doesn't exist yet, so the index must come after `sync_queue`. A new table belongs
    // above the index.
    static const std::vector<SchemaEntity> entities {
        tableEntity(AppMetadataTable::info()),
        tableEntity(LocalUsersTable::info()),
        tableEntity(NotebooksTable::info()),
        tableEntity(DocumentsTable::info()),
        tableEntity(AnnotationsTable::info()),
        tableEntity(ReadingProgressEntriesTable::info()),
        tableEntity(StudyChaptersTable::info()),
        tableEntity(StudyCardsTable::info()),
        tableEntity(CardReviewsTable::info()),
        tableEntity(LocalAssetsTable::info()),
        tableEntity(SourcePagesTable::info()),
        tableEntity(InkNotesTable::info()),
        tableEntity(FoldersTable::info()),
        tableEntity(SyncQueueTable::info()),
        tableEntity(ArticlesTable::info()),
        tableEntity(LocalVocabulariesTable::info()),
        tableEntity(LocalSentencesTable::info()),
        tableEntity(UserBookReadRecordsTable::info()),
        tableEntity(UserMaterialsTable::info()),
        tableEntity(LocalEpubChaptersTable::info()),
        tableEntity(AttachmentsTable::info()),
        tableEntity(NoteAnnotationsTable::info()),
        syncQueueStatusIndex(),
    };
    return entities;
}

} // namespace kestrine
