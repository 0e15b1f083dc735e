/*
 * Gives the persistence tests raw SQLite access and SQL for building database files of earlier
 * schema versions. Old schemas are not stored as text: they are derived from the current table
 * declarations, leaving out what two step maps date later than the wanted version. A test
 * typically runs that SQL on a file, lets the layer upgrade it, then reads rows or a schema
 * snapshot back. Each read or write opens its own connection and closes it on return, so no
 * connection outlives a call. SQL errors are recorded as test failures without stopping the test.
 */
#include "persistence/database_fixture.h"

#include "core/persistence/tables/app_tables.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace kestrine::test {

namespace {

struct Handle {
    sqlite3* db = nullptr;
    explicit Handle(const QString& path)
    {
        // SQLite creates a missing file but not a missing directory, and a fresh storage root may
        // lack the one in the path.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Even a failed open normally leaves a handle behind, which the destructor releases.
        if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path.toStdString();
        }
    }
    ~Handle() { sqlite3_close(db); }
};

// When each table was created and each later column added, by upgrade step.
const std::map<QString, int>& tableSteps()
{
    // A table belongs to a version when its number is not above it: at version 8 app_metadata is
    // in and user_book_read_records (9) is out.
    static const std::map<QString, int> steps {
        { "local_users", 2 },
        { "notebooks", 2 },
        { "documents", 2 },
        { "annotations", 2 },
        { "reading_progress_entries", 2 },
        { "study_chapters", 3 },
        { "study_cards", 3 },
        { "card_reviews", 3 },
        { "local_assets", 4 },
        { "source_pages", 4 },
        { "ink_notes", 4 },
        { "articles", 5 },
        { "folders", 6 },
        { "local_vocabularies", 7 },
        { "app_metadata", 8 },
        { "user_book_read_records", 9 },
        { "user_materials", 12 },
        { "local_epub_chapters", 13 },
        { "attachments", 14 },
        { "local_sentences", 16 },
        { "sync_queue", 18 },
        { "note_annotations", 23 },
    };
    return steps;
}

// Gives 0 for a column not listed, meaning it is as old as its table. A column added by a new step
// must be listed here, or old files would already contain it.
int columnStep(const QString& table, const QString& column)
{
    static const std::map<QString, int> steps {
        { "documents.original_bytes", 3 },
        { "documents.original_file_name", 3 },
        { "folders.remote_id", 10 },
        { "folders.is_local_only", 10 },
        { "folders.parent_id", 11 },
        { "local_users.llm_provider", 15 },
        { "local_users.llm_endpoint", 15 },
        { "local_users.llm_api_key", 15 },
        { "local_users.llm_model", 15 },
        { "local_users.llm_temperature", 15 },
        { "local_users.llm_max_tokens", 15 },
        { "folders.sync_id", 17 },
        { "folders.version", 17 },
        { "folders.is_deleted", 17 },
        { "folders.deleted_at", 17 },
        { "folders.last_modified_at", 17 },
        { "local_vocabularies.status", 19 },
        { "local_vocabularies.note", 20 },
        { "articles.server_article_id", 22 },
        { "sync_queue.owner_id", 24 },
    };
    const auto it = steps.find(table + QLatin1Char('.') + column);
    return it == steps.end() ? 0 : it->second;
}

} // namespace

void RawFile::exec(const QString& sql) const
{
    Handle handle(_path);
    char* error = nullptr;
    if (sqlite3_exec(handle.db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << "SQL failed: " << (error ? error : "?") << "\n" << sql.toStdString();
        // The message is allocated by SQLite, so it is freed with SQLite's own function.
        sqlite3_free(error);
    }
}

std::vector<QStringList> RawFile::rows(const QString& sql) const
{
    Handle handle(_path);
    std::vector<QStringList> result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle.db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "SQL failed: " << sqlite3_errmsg(handle.db) << "\n" << sql.toStdString();
        return result;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = sqlite3_column_text(statement, i);
            // A null pointer means SQL NULL; an empty text arrives as a valid pointer and stays
            // empty.
            row << (text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QStringLiteral("NULL"));
        }
        result.push_back(row);
    }
    // Must come before the handle closes, since sqlite3_close refuses while a statement is still
    // open.
    sqlite3_finalize(statement);
    return result;
}

// No row gives a null string, whereas a NULL value gives the text "NULL".
QString RawFile::scalar(const QString& sql) const
{
    const auto result = rows(sql);
    return result.empty() || result.front().isEmpty() ? QString() : result.front().front();
}

std::map<QString, QStringList> schemaSnapshot(const RawFile& file)
{
    std::map<QString, QStringList> snapshot;
    for (const auto& row : file.rows(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"))) {
        // The prefix keeps kinds apart: folders yields "table:folders" and, below,
        // "columns:folders".
        snapshot[row[0] + QLatin1Char(':') + row[1]] = row;
        if (row[0] == QStringLiteral("table")) {
            QStringList columns;
            for (const auto& column : file.rows(QStringLiteral("PRAGMA table_info(\"%1\")").arg(row[1]))) {
                columns << column.join(QLatin1Char('|'));
            }
            snapshot[QStringLiteral("columns:") + row[1]] = columns;
        }
    }
    return snapshot;
}

QString legacySchema(int version)
{
    QStringList statements;
    for (const SchemaEntity& entity : schemaEntities()) {
        if (entity.kind == SchemaEntity::Kind::Index) {
            // One threshold serves all indexes. An index on a table or column added after step 18
            // needs its own, or the versions between would fail to build.
            if (version >= 18) {
                statements << entity.createStatement + QLatin1Char(';');
            }
            continue;
        }
        const TableInfo& table = *entity.table;
        // A table absent from the map makes at() throw, so each new table needs an entry.
        if (tableSteps().at(table.name()) > version) {
            continue;
        }
        QStringList definitions;
        bool autoIncrement = false;
        for (const ColumnInfo& column : table.columns()) {
            if (columnStep(table.name(), QString::fromUtf8(column.name)) > version) {
                continue;
            }
            definitions << column.definition();
            autoIncrement = autoIncrement || column.isAutoIncrement();
        }
        if (table.name() == QStringLiteral("local_vocabularies") && version == 20) {
            definitions << QStringLiteral("document_id TEXT") << QStringLiteral("start_offset INTEGER")
                        << QStringLiteral("end_offset INTEGER");
        }
        // An autoincrement column carries its own PRIMARY KEY, and SQLite accepts only one per
        // table. The clause goes last because table constraints must follow all columns.
        if (!autoIncrement) {
            QStringList keys;
            for (const auto& key : table.primaryKey()) {
                keys << quoteIdentifier(key);
            }
            definitions << QStringLiteral("PRIMARY KEY (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        statements
            << QStringLiteral("CREATE TABLE \"%1\" (%2);").arg(table.name(), definitions.join(QStringLiteral(", ")));
    }
    // Without the stamp the file would read as version 0. The closing semicolon lets callers
    // append their own statements.
    statements << QStringLiteral("PRAGMA user_version = %1;").arg(version);
    return statements.join(QLatin1Char('\n'));
}

} // namespace kestrine::test
