#include "core/persistence/migration_strategy.h"

#include "core/persistence/connection.h"
#include "core/persistence/queued_change_owners.h"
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

#include <QLoggingCategory>

#include <utility>

namespace kestrine {

Q_LOGGING_CATEGORY(lcMigration, "kestrine.database.migration", QtWarningMsg)

namespace {

void create(Connection& connection, const TableInfo& table)
{
    connection.execute(table.createStatement());
}

// Adds the column with its current definition, unless the table has it already.
void addColumn(Connection& connection, const TableInfo& table, const char* column)
{
    const QString name = QString::fromUtf8(column);
    if (MigrationStrategy::columnExists(connection, table.name(), name)) {
        return;
    }
    const ColumnInfo& info = table.columns()[size_t(table.indexOf(name))];
    connection.execute(
        QStringLiteral("ALTER TABLE ") + table.name() + QStringLiteral(" ADD COLUMN ") + info.definition());
}

void addColumnIfMissing(Connection& connection, const QString& table, const QString& column, const QString& statement)
{
    if (!MigrationStrategy::columnExists(connection, table, column)) {
        connection.execute(statement);
    }
}

bool indexExists(Connection& connection, const QString& name)
{
    return !connection.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"), { name })
                .isEmpty();
}

} // namespace

const MigrationStrategy& MigrationStrategy::instance()
{
    static const MigrationStrategy strategy;
    return strategy;
}

bool MigrationStrategy::columnExists(Connection& connection, const QString& table, const QString& column)
{
    // The table name is one of our own; a pragma takes no parameters.
    const SqlResult rows = connection.query(QStringLiteral("PRAGMA table_info(\"") + table + QStringLiteral("\")"));
    for (const SqlRow& row : rows) {
        if (row.value(QStringLiteral("name")).toText() == column) {
            return true;
        }
    }
    return false;
}

void MigrationStrategy::onCreate(Connection& connection) const
{
    for (const SchemaEntity& entity : schemaEntities()) {
        // A first open cut short after this commit leaves the schema at version 0; the next open
        // creates again, and the index statement (unlike the tables') has no guard of its own.
        if (entity.kind == SchemaEntity::Kind::Index && indexExists(connection, entity.name)) {
            continue;
        }
        connection.execute(entity.createStatement);
    }
}

void MigrationStrategy::onUpgrade(Connection& connection, int from, int to, const MigrationInputs& inputs) const
{
    Q_UNUSED(to)
    const QString vocabularies = LocalVocabulariesTable::info().name();
    if (from < 2) {
        create(connection, LocalUsersTable::info());
        create(connection, NotebooksTable::info());
        create(connection, DocumentsTable::info());
        create(connection, AnnotationsTable::info());
        create(connection, ReadingProgressEntriesTable::info());
    }
    if (from < 3) {
        if (from == 2) {
            addColumn(connection, DocumentsTable::info(), "original_bytes");
            addColumn(connection, DocumentsTable::info(), "original_file_name");
        }
        create(connection, StudyChaptersTable::info());
        create(connection, StudyCardsTable::info());
        create(connection, CardReviewsTable::info());
    }
    if (from < 4) {
        create(connection, LocalAssetsTable::info());
        create(connection, SourcePagesTable::info());
        create(connection, InkNotesTable::info());
    }
    if (from < 5) {
        create(connection, ArticlesTable::info());
    }
    if (from < 6) {
        create(connection, FoldersTable::info());
    }
    if (from < 7) {
        create(connection, LocalVocabulariesTable::info());
    }
    if (from < 8) {
        create(connection, AppMetadataTable::info());
    }
    if (from < 9) {
        create(connection, UserBookReadRecordsTable::info());
    }
    if (from < 10) {
        addColumn(connection, FoldersTable::info(), "remote_id");
        addColumn(connection, FoldersTable::info(), "is_local_only");
        connection.execute(QStringLiteral("UPDATE folders SET is_local_only = 1 WHERE is_system = 1"));
        connection.execute(QStringLiteral("UPDATE folders SET remote_id = id WHERE is_system = 0"));
    }
    if (from < 11) {
        addColumn(connection, FoldersTable::info(), "parent_id");
    }
    if (from < 12) {
        create(connection, UserMaterialsTable::info());
    }
    if (from < 13) {
        create(connection, LocalEpubChaptersTable::info());
    }
    if (from < 14) {
        create(connection, AttachmentsTable::info());
    }
    if (from < 15) {
        for (const char* column :
            { "llm_provider", "llm_endpoint", "llm_api_key", "llm_model", "llm_temperature", "llm_max_tokens" }) {
            addColumn(connection, LocalUsersTable::info(), column);
        }
    }
    if (from < 16) {
        create(connection, LocalSentencesTable::info());
    }
    if (from < 17) {
        for (const char* column : { "sync_id", "version", "is_deleted", "deleted_at", "last_modified_at" }) {
            addColumn(connection, FoldersTable::info(), column);
        }
        connection.execute(
            QStringLiteral("UPDATE folders SET sync_id = lower(hex(randomblob(16))) WHERE sync_id IS NULL;"));
    }
    if (from < 18) {
        create(connection, SyncQueueTable::info());
        if (!indexExists(connection, syncQueueStatusIndex().name)) {
            connection.execute(syncQueueStatusIndex().createStatement);
        }
    }
    if (from < 19) {
        addColumnIfMissing(connection, vocabularies, QStringLiteral("status"),
            QStringLiteral("ALTER TABLE local_vocabularies ADD COLUMN status TEXT NOT NULL DEFAULT 'new';"));
    }
    if (from < 20) {
        // The three columns are put back when missing, so that the drops of the next step succeed.
        addColumnIfMissing(connection, vocabularies, QStringLiteral("document_id"),
            QStringLiteral("ALTER TABLE local_vocabularies ADD COLUMN document_id TEXT;"));
        addColumnIfMissing(connection, vocabularies, QStringLiteral("start_offset"),
            QStringLiteral("ALTER TABLE local_vocabularies ADD COLUMN start_offset INTEGER;"));
        addColumnIfMissing(connection, vocabularies, QStringLiteral("end_offset"),
            QStringLiteral("ALTER TABLE local_vocabularies ADD COLUMN end_offset INTEGER;"));
        addColumn(connection, LocalVocabulariesTable::info(), "note");
    }
    if (from < 21) {
        connection.execute(QStringLiteral("ALTER TABLE local_vocabularies DROP COLUMN document_id;"));
        connection.execute(QStringLiteral("ALTER TABLE local_vocabularies DROP COLUMN start_offset;"));
        connection.execute(QStringLiteral("ALTER TABLE local_vocabularies DROP COLUMN end_offset;"));
    }
    if (from < 22) {
        addColumn(connection, ArticlesTable::info(), "server_article_id");
    }
    if (from < 23) {
        // Annotations of notes: they name an `articles` row, which the reference of `annotations`
        // to `documents` refuses.
        create(connection, NoteAnnotationsTable::info());
    }
    if (from < 24) {
        // Each queued change names its account. Those queued before become the account's that
        // their note or folder names; those that name none become the account's whose session is
        // kept now, and with none kept they are left without one (step 26 removes them). Only when
        // the column is new: a run cut short after this step has given them their owner already.
        const TableInfo& queue = SyncQueueTable::info();
        if (!columnExists(connection, queue.name(), QStringLiteral("owner_id"))) {
            addColumn(connection, queue, "owner_id");
            const SqlResult changes
                = connection.query(QStringLiteral("SELECT id, resource_type, resource_uuid FROM sync_queue"));
            for (const SqlRow& change : changes) {
                std::optional<qint64> owner
                    = queuedChangeAccount(connection, change.read<QString>(QStringLiteral("resource_type")),
                        change.read<QString>(QStringLiteral("resource_uuid")));
                if (!owner) {
                    owner = inputs.storedAccount;
                }
                if (owner) {
                    connection.execute(QStringLiteral("UPDATE sync_queue SET owner_id = ? WHERE id = ?"),
                        { SqlValue(*owner), SqlValue(change.read<qint64>(QStringLiteral("id"))) });
                }
            }
        }
    }
    if (from < 25) {
        // The earlier form of step 24 gave every queued change to the account whose session was
        // kept at the upgrade (or to nobody), whatever its note or folder named, and later tasks of
        // a note took that owner on. Those rows go back to the account they name; running this
        // again over a mended file changes nothing.
        giveQueuedChangesToTheAccountTheyName(connection);
    }
    if (from < 26) {
        // A queued change that names no account (its note or folder names none, and no session was
        // kept when step 24 ran) is the local learner's: its data stays on this machine, and no
        // run would ever send it. It leaves the queue; the note or folder stays. Repeating it
        // finds none.
        settleQueuedChangesOfNoAccount(connection);
    }
}

void MigrationStrategy::beforeOpen(Connection& connection) const
{
    connection.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    connection.execute(QStringLiteral("PRAGMA journal_mode = WAL;"));
    connection.execute(QStringLiteral("PRAGMA busy_timeout = 5000;"));
}

void MigrationStrategy::open(Connection& connection, const MigrationInputs& inputs) const
{
    const int stored = connection.userVersion();
    if (stored < kSchemaVersion) {
        // One transaction: a failing step leaves the file as it was, at its old version.
        connection.execute(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            if (stored == 0) {
                onCreate(connection);
            } else {
                qCInfo(lcMigration) << "upgrading the database from schema version" << stored;
                onUpgrade(connection, stored, kSchemaVersion, inputs);
            }
            connection.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            if (connection.inTransaction()) {
                try {
                    connection.execute(QStringLiteral("ROLLBACK"));
                } catch (...) {
                    // The step's own error is the one to report.
                }
            }
            throw;
        }
    }
    beforeOpen(connection);
    if (stored != kSchemaVersion) {
        connection.setUserVersion(kSchemaVersion);
    }
}

} // namespace kestrine
