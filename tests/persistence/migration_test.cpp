// Upgrades of files written at older schema versions, built here from SQL.
#include "persistence/database_fixture.h"

#include "core/persistence/database_errors.h"
#include "core/persistence/migration_strategy.h"
#include "core/persistence/persistence_providers.h"
#include "core/platform/platform_providers.h"
#include "core/storage/storage_providers.h"
#include "support/in_memory_secure_storage.h"
#include "support/utf8.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Opens the file through the layer (which upgrades it) and closes it again.
void openAndClose(const DatabaseFixture& fixture)
{
    auto db = fixture.open();
    await(db->selectRaw(s("SELECT 1")));
    await(db->close());
}

TEST(Migration, UpgradeFromVersionOneGivesTheSchemaOfANewFile)
{
    DatabaseFixture fresh;
    openAndClose(fresh);
    DatabaseFixture old;
    old.raw.exec(s("PRAGMA user_version = 1;"));
    openAndClose(old);
    EXPECT_EQ(old.raw.userVersion(), AppDatabase::schemaVersion);
    EXPECT_EQ(schemaSnapshot(old.raw), schemaSnapshot(fresh.raw));
    int tables = 0;
    for (const auto& [key, value] : schemaSnapshot(fresh.raw)) {
        tables += key.startsWith(s("table:")) && key != s("table:sqlite_sequence");
    }
    EXPECT_EQ(tables, 22);
}

TEST(Migration, UpgradesFromEveryVersionEndWithTheCurrentColumns)
{
    DatabaseFixture fresh;
    openAndClose(fresh);
    const auto expected = schemaSnapshot(fresh.raw);
    for (int version = 2; version < AppDatabase::schemaVersion; ++version) {
        SCOPED_TRACE(version);
        DatabaseFixture old;
        old.raw.exec(legacySchema(version));
        openAndClose(old);
        EXPECT_EQ(old.raw.userVersion(), AppDatabase::schemaVersion);
        const auto actual = schemaSnapshot(old.raw);
        for (const auto& [key, value] : expected) {
            if (key.startsWith(s("columns:"))) {
                // Columns added by a step stand last; compare them by name and definition.
                QStringList want = value;
                QStringList got = actual.count(key) ? actual.at(key) : QStringList();
                const QRegularExpression index(s("^\\d+\\|"));
                want.replaceInStrings(index, QString());
                got.replaceInStrings(index, QString());
                want.sort();
                got.sort();
                EXPECT_EQ(got, want) << key.toStdString();
            } else {
                EXPECT_TRUE(actual.count(key)) << key.toStdString();
            }
        }
    }
}

TEST(Migration, FromVersionTwoAddsTheOriginalFileColumnsAndKeepsDocuments)
{
    DatabaseFixture fixture;
    fixture.raw.exec(legacySchema(2)
        + s("INSERT INTO notebooks (id, owner_id, name, color_value, english_level) VALUES ('nb', -1, 'N', 1, 3);"
            "INSERT INTO documents (id, notebook_id, owner_id, title, original_content, content) "
            "VALUES ('d1', 'nb', -1, 'T', 'o', 'c');"));
    auto db = fixture.open();
    const auto documents = await(db->select<DocumentsTable>());
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents.front().title, s("T"));
    EXPECT_FALSE(documents.front().originalBytes);
    EXPECT_FALSE(documents.front().originalFileName);
    // Added by the step, so they stand last.
    const auto columns = fixture.raw.rows(s("PRAGMA table_info(documents)"));
    ASSERT_EQ(columns.size(), 16u);
    EXPECT_EQ(columns[14][1], s("original_bytes"));
    EXPECT_EQ(columns[15][1], s("original_file_name"));
    await(db->update(DocumentsCompanion { .originalBytes = QByteArray("pdf"), .originalFileName = s("a.pdf") },
        DocumentsTable::id == s("d1")));
    EXPECT_EQ(*await(db->select<DocumentsTable>()).front().originalBytes, QByteArray("pdf"));
}

TEST(Migration, FromVersionNineMarksSystemFoldersAndCopiesIdsOfTheOthers)
{
    DatabaseFixture fixture;
    fixture.raw.exec(legacySchema(9)
        + s("INSERT INTO folders (id, name, is_system) VALUES (3, '书籍阅读', 1), (8, 'Notes', 0), (9, 'More', 0);"));
    auto db = fixture.open();
    const auto folders = await(db->select<FoldersTable>({ .orderBy = { FoldersTable::id.asc() } }));
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_TRUE(folders[0].isLocalOnly);
    EXPECT_FALSE(folders[0].remoteId);
    EXPECT_FALSE(folders[1].isLocalOnly);
    EXPECT_EQ(folders[1].remoteId, 8);
    EXPECT_EQ(folders[2].remoteId, 9);
    // Later steps filled the rest.
    for (const Folder& folder : folders) {
        EXPECT_EQ(folder.version, 1);
        EXPECT_FALSE(folder.isDeleted);
        ASSERT_TRUE(folder.syncId);
        EXPECT_TRUE(QRegularExpression(s("^[0-9a-f]{32}$")).match(*folder.syncId).hasMatch());
    }
}

TEST(Migration, FromVersionSixteenGivesFoldersWithoutSyncIdARandomHexId)
{
    struct Case {
        const char* name;
        QString schema; // folders with or without the sync_id column
        QString rows;
        std::map<qint64, QString> kept; // folder id → sync id that must stay
    };
    QString fullFolders = FoldersTable::info().createStatement();
    const std::vector<Case> cases {
        { "folders of version 16", legacySchema(16), s("INSERT INTO folders (id, name) VALUES (1, 'a'), (2, 'b');"),
            {} },
        { "sync ids present already",
            legacySchema(16).replace(QRegularExpression(s("CREATE TABLE \"folders\" [^;]*;")), fullFolders),
            s("INSERT INTO folders (id, name, sync_id) VALUES (1, 'a', 'keep-me'), (2, 'b', NULL), (3, 'c', NULL);"),
            { { 1, s("keep-me") } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseFixture fixture;
        fixture.raw.exec(c.schema + c.rows);
        auto db = fixture.open();
        const auto folders = await(db->select<FoldersTable>());
        QSet<QString> seen;
        for (const Folder& folder : folders) {
            ASSERT_TRUE(folder.syncId);
            if (c.kept.count(folder.id)) {
                EXPECT_EQ(*folder.syncId, c.kept.at(folder.id));
            } else {
                EXPECT_TRUE(QRegularExpression(s("^[0-9a-f]{32}$")).match(*folder.syncId).hasMatch())
                    << folder.syncId->toStdString();
            }
            seen.insert(*folder.syncId);
        }
        EXPECT_EQ(seen.size(), qsizetype(folders.size()));
    }
}

TEST(Migration, FromVersionSeventeenCreatesTheSyncQueueAndItsIndex)
{
    DatabaseFixture fixture;
    fixture.raw.exec(
        legacySchema(17) + s("INSERT INTO articles (id, source_type, sync_id) VALUES (4, 'NOTE', 'u-4');"));
    openAndClose(fixture);
    EXPECT_EQ(fixture.raw.scalar(
                  s("SELECT count(*) FROM sqlite_master WHERE name IN ('sync_queue', 'idx_sync_queue_status')")),
        s("2"));
    EXPECT_EQ(fixture.raw.scalar(s("SELECT sync_id FROM articles WHERE id = 4")), s("u-4"));
    EXPECT_EQ(fixture.raw.scalar(s("SELECT server_article_id FROM articles WHERE id = 4")), s("NULL"));
}

TEST(Migration, FromVersionTwentyDropsTheDocumentColumnsAndKeepsTheWords)
{
    DatabaseFixture fixture;
    fixture.raw.exec(legacySchema(20)
        + s("INSERT INTO local_vocabularies (id, owner_id, article_id, word, status, note, document_id, "
            "start_offset, end_offset)"
            " VALUES (1, 5, 9, 'ephemeral', 'review', 'seen twice', 'doc', 3, 12);"));
    auto db = fixture.open();
    const auto words = await(db->select<LocalVocabulariesTable>());
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words.front().word, s("ephemeral"));
    EXPECT_EQ(words.front().status, s("review"));
    EXPECT_EQ(words.front().note, s("seen twice"));
    EXPECT_EQ(words.front().ownerId, 5);
    EXPECT_EQ(fixture.raw.rows(s("PRAGMA table_info(local_vocabularies)")).size(), 16u);
}

TEST(Migration, WordsFromBeforeVersionNineteenReadBackNewWithAnEmptyNote)
{
    DatabaseFixture fixture;
    fixture.raw.exec(
        legacySchema(18) + s("INSERT INTO local_vocabularies (owner_id, article_id, word) VALUES (1, 2, 'w');"));
    auto db = fixture.open();
    const auto words = await(db->select<LocalVocabulariesTable>());
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words.front().status, s("new"));
    EXPECT_EQ(words.front().note, QString());
    EXPECT_EQ(fixture.raw.rows(s("PRAGMA table_info(local_vocabularies)")).size(), 16u);
}

TEST(Migration, UpgradeInterruptedAfterStepTwentySucceedsOnTheNextOpen)
{
    DatabaseFixture fixture;
    // Version 19 with what step 20 adds already in place, as an interrupted run leaves it.
    fixture.raw.exec(legacySchema(19)
        + s("ALTER TABLE local_vocabularies ADD COLUMN document_id TEXT;"
            "ALTER TABLE local_vocabularies ADD COLUMN start_offset INTEGER;"
            "ALTER TABLE local_vocabularies ADD COLUMN end_offset INTEGER;"
            "ALTER TABLE local_vocabularies ADD COLUMN \"note\" TEXT NOT NULL DEFAULT '';"
            "INSERT INTO local_vocabularies (owner_id, article_id, word, document_id) VALUES (1, 2, 'w', 'd');"));
    ASSERT_EQ(fixture.raw.userVersion(), 19);
    auto db = fixture.open();
    EXPECT_EQ(await(db->select<LocalVocabulariesTable>()).size(), 1u);
    EXPECT_EQ(fixture.raw.userVersion(), AppDatabase::schemaVersion);
    EXPECT_EQ(fixture.raw.rows(s("PRAGMA table_info(local_vocabularies)")).size(), 16u);
}

TEST(Migration, AFirstOpenCutShortBeforeTheVersionStampOpensOnTheNextTry)
{
    DatabaseFixture fresh;
    openAndClose(fresh);
    // The whole schema, committed, with the version never written.
    fresh.raw.exec(s("PRAGMA user_version = 0;"));
    ASSERT_EQ(fresh.raw.userVersion(), 0);
    openAndClose(fresh);
    EXPECT_EQ(fresh.raw.userVersion(), AppDatabase::schemaVersion);
}

TEST(Migration, ColumnExistsComparesNamesExactly)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    const auto check = [&](const char* table, const char* column) {
        return await(db->run<bool>([table, column](Connection& c) {
            return MigrationStrategy::columnExists(c, QString::fromUtf8(table), QString::fromUtf8(column));
        }));
    };
    EXPECT_TRUE(check("folders", "sync_id"));
    EXPECT_FALSE(check("folders", "SYNC_ID"));
    EXPECT_FALSE(check("folders", "missing"));
    EXPECT_FALSE(check("no_such_table", "id"));
}

} // namespace

namespace {

// Learning documents and notes as a version-22 file holds them.
QString versionTwentyTwoRows()
{
    return s("INSERT INTO notebooks (id, owner_id, name, color_value, english_level) VALUES ('nb', 7, 'N', 1, 3);"
             "INSERT INTO documents (id, notebook_id, owner_id, title, original_content, content) "
             "VALUES ('d1', 'nb', 7, 'T', 'o', 'c');"
             "INSERT INTO annotations (id, document_id, owner_id, type, color_value, selected_text, start_offset, "
             "end_offset) VALUES ('a1', 'd1', 7, 'important', 1, 'c', 0, 1);"
             "INSERT INTO folders (id, name, sync_id) VALUES (3, 'Inbox', 'f-3');"
             "INSERT INTO articles (id, source_type, title, file_name, folder_id, sync_id, server_article_id) "
             "VALUES (11, 'NOTE', 'Hello', 'n-11.md', 3, 'n-11', 55);");
}

TEST(Migration, FromVersionTwentyTwoAddsNoteAnnotationsAndKeepsEveryRow)
{
    for (const bool interrupted : { false, true }) {
        SCOPED_TRACE(interrupted ? "table already there" : "plain version 22");
        DatabaseFixture fixture;
        QString schema = legacySchema(22) + versionTwentyTwoRows();
        if (interrupted) {
            // A run cut short after the step: the table exists but the version was never raised.
            schema += NoteAnnotationsTable::info().createStatement();
        }
        fixture.raw.exec(schema);
        ASSERT_EQ(fixture.raw.userVersion(), 22);
        auto db = fixture.open();
        EXPECT_EQ(await(db->select<AnnotationsTable>()).size(), 1u);
        EXPECT_EQ(await(db->select<DocumentsTable>()).size(), 1u);
        EXPECT_EQ(await(db->select<FoldersTable>()).front().syncId, s("f-3"));
        const auto articles = await(db->select<ArticlesTable>());
        ASSERT_EQ(articles.size(), 1u);
        EXPECT_EQ(articles.front().serverArticleId, 55);

        // A note's annotation names its article row, which the learning-document table refuses.
        await(db->insert(NoteAnnotationsCompanion::insert({ .id = s("remote_9"),
            .documentId = s("11"),
            .ownerId = 7,
            .type = s("highlight"),
            .colorValue = 0,
            .selectedText = s("Hello"),
            .startOffset = 0,
            .endOffset = 5 })));
        EXPECT_THROW(await(db->insert(AnnotationsCompanion::insert({ .id = s("a2"),
                         .documentId = s("11"),
                         .ownerId = 7,
                         .type = s("note"),
                         .colorValue = 0,
                         .selectedText = s("x"),
                         .startOffset = 0,
                         .endOffset = 1 }))),
            SqliteError);
        const auto notes = await(db->select<NoteAnnotationsTable>());
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes.front().syncStatus, s("localOnly"));
        await(db->close());
        EXPECT_EQ(fixture.raw.userVersion(), AppDatabase::schemaVersion);
    }
}

TEST(Migration, NoteAnnotationsHaveTheColumnsOfAnnotationsWithoutTheReference)
{
    DatabaseFixture fixture;
    openAndClose(fixture);
    EXPECT_EQ(fixture.raw.userVersion(), AppDatabase::schemaVersion);
    EXPECT_EQ(fixture.raw.rows(s("PRAGMA table_info(note_annotations)")),
        fixture.raw.rows(s("PRAGMA table_info(annotations)")));
    EXPECT_EQ(fixture.raw.rows(s("PRAGMA foreign_key_list(annotations)")).size(), 1u);
    EXPECT_TRUE(fixture.raw.rows(s("PRAGMA foreign_key_list(note_annotations)")).empty());
}

} // namespace

namespace {

// Opens a file written by `sql` through the database provider of a run whose preferences keep the
// session of `storedUser` (or none), and gives each queued change that is left as "id owner", by id.
QStringList queueOwnersAfterOpening(const QString& sql, std::optional<qint64> storedUser)
{
    TemporaryStorage storage;
    // The file the database provider opens in this storage root.
    const RawFile raw(storage.documents() + s("/kestrine/db/vellumix.sqlite"));
    raw.exec(sql);
    auto preferences = std::make_shared<Preferences>(storage.path(s("Support/prefs.ini")));
    if (storedUser) {
        preferences->setSessionUserId(*storedUser);
    }
    size_t left = 0;
    {
        ProviderContainer container({ storage.override(), preferencesProvider.overrideWithValue(preferences),
            secureStorageProvider.overrideWithValue(std::make_shared<InMemorySecureStorage>()) });
        const std::shared_ptr<AppDatabase> db = container.read(appDatabaseProvider);
        left = await(db->select<SyncQueueTable>()).size();
        await(db->close());
    }
    EXPECT_EQ(raw.userVersion(), AppDatabase::schemaVersion);
    QStringList owners;
    for (const QStringList& row : raw.rows(s("SELECT id, owner_id FROM sync_queue ORDER BY id"))) {
        owners << row.join(QLatin1Char(' '));
    }
    EXPECT_EQ(size_t(owners.size()), left);
    return owners;
}

// Queued changes of a version-23 file, which name no account, opened through the database provider
// of a run whose preferences keep (or do not keep) a session. Without an account's session kept they
// are the local learner's: they leave the queue.
TEST(Migration, FromVersionTwentyThreeQueuedChangesBelongToTheAccountKeptThenOrLeave)
{
    struct Case {
        const char* name;
        std::optional<qint64> storedUser;
        // A run cut short after the step: the column is there, owners already given.
        bool stepRanBefore;
        QStringList owners;
    };
    for (const Case& c : { Case { "an account's session kept", 5, false, { s("1 5"), s("2 5") } },
             Case { "the device's anonymous token only", -1, false, {} },
             Case { "no session kept", std::nullopt, false, {} },
             Case { "the step ran before", 5, true, { s("1 9") } } }) {
        SCOPED_TRACE(c.name);
        QString schema = legacySchema(23);
        if (c.stepRanBefore) {
            schema += s("ALTER TABLE sync_queue ADD COLUMN owner_id INTEGER;");
        }
        schema += s("INSERT INTO sync_queue (id, resource_type, resource_uuid, op_type) VALUES "
                    "(1, 'folder', 'f-1', 'add'), (2, 'article', 'n-2', 'update');");
        if (c.stepRanBefore) {
            schema += s("UPDATE sync_queue SET owner_id = 9 WHERE id = 1;");
        }
        EXPECT_EQ(queueOwnersAfterOpening(schema, c.storedUser), c.owners);
    }
}

// A version-23 file's queued changes go to the account their note or folder names (a pulled note
// names none itself: its folder does); only those that name none take the account whose session is
// kept, or leave the queue when none is.
TEST(Migration, FromVersionTwentyThreeQueuedChangesBelongToTheAccountTheirNoteOrFolderNames)
{
    const QString rows = s("INSERT INTO folders (id, name, user_id, sync_id) VALUES "
                           "(1, 'Anna', '11', 'f-anna'), (2, 'Nobody', NULL, 'f-none');"
                           "INSERT INTO articles (id, user_id, source_type, folder_id, sync_id) VALUES "
                           "(1, '11', 'NOTE', NULL, 'n-anna'), (2, NULL, 'NOTE', 1, 'n-pulled'),"
                           "(3, NULL, 'NOTE', NULL, 'n-none'), (4, '-1', 'NOTE', NULL, 'n-learner'),"
                           "(5, '33', 'NOTE', 2, 'n-carl');"
                           "INSERT INTO sync_queue (id, resource_type, resource_uuid, op_type) VALUES "
                           "(1, 'folder', 'f-anna', 'add'), (2, 'folder', 'f-none', 'add'),"
                           "(3, 'article', 'n-anna', 'add'), (4, 'article', 'n-pulled', 'update'),"
                           "(5, 'article', 'n-none', 'add'), (6, 'article', 'n-learner', 'add'),"
                           "(7, 'article', 'n-gone', 'delete'), (8, 'article', 'n-carl', 'add');");
    struct Case {
        const char* name;
        std::optional<qint64> storedUser;
        QStringList owners;
    };
    for (const Case& c : {
             Case { "Ben's session kept", 22,
                 { s("1 11"), s("2 22"), s("3 11"), s("4 11"), s("5 22"), s("6 22"), s("7 22"), s("8 33") } },
             Case { "no session kept", std::nullopt, { s("1 11"), s("3 11"), s("4 11"), s("8 33") } },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(queueOwnersAfterOpening(legacySchema(23) + rows, c.storedUser), c.owners);
    }
}

// A version-24 file whose queued changes the earlier form of step 24 gave, every one, to the account
// whose session was kept then (or to nobody when none was), and to which Anna (11) queued her own
// tasks since. Each row whose note or folder names an account goes to it; where that account queued
// the same resource since, its newest task stays, alone. Rows that name none keep their owner, and
// leave the queue when they have none.
TEST(Migration, FromVersionTwentyFourQueuedChangesGoBackToTheAccountTheirNoteOrFolderNames)
{
    struct Case {
        const char* name;
        // The owner the earlier step gave every row.
        const char* givenTo;
        std::vector<std::string> rows;
    };
    // Each queued change as the text of `columns`, by id.
    const auto queue = [](const RawFile& raw, const char* columns = "id, owner_id, op_type") {
        std::vector<std::string> rows;
        for (const QStringList& row :
            raw.rows(s("SELECT %1 FROM sync_queue ORDER BY id").arg(QString::fromUtf8(columns)))) {
            rows.push_back(row.join(QLatin1Char(' ')).toStdString());
        }
        return rows;
    };
    for (const Case& c : {
             Case { "Ben's session kept then", "22",
                 { "1 11 add", "2 22 add", "3 11 add", "4 11 update", "5 22 add", "6 22 add", "7 22 delete", "8 33 add",
                     "10 11 update", "11 11 delete" } },
             Case { "no session kept then", "NULL",
                 { "1 11 add", "3 11 add", "4 11 update", "8 33 add", "10 11 update", "11 11 delete" } },
         }) {
        SCOPED_TRACE(c.name);
        DatabaseFixture fixture;
        fixture.raw.exec(legacySchema(24)
            + s("INSERT INTO folders (id, name, user_id, sync_id) VALUES "
                "(1, 'Anna', '11', 'f-anna'), (2, 'Nobody', NULL, 'f-none');"
                "INSERT INTO articles (id, user_id, source_type, folder_id, sync_id) VALUES "
                "(1, '11', 'NOTE', NULL, 'n-anna'), (2, NULL, 'NOTE', 1, 'n-pulled'),"
                "(3, NULL, 'NOTE', NULL, 'n-none'), (4, '-1', 'NOTE', NULL, 'n-learner'),"
                "(5, '33', 'NOTE', 2, 'n-carl'), (6, '11', 'NOTE', NULL, 'n-edited'),"
                "(7, '11', 'NOTE', NULL, 'n-late');"
                "INSERT INTO sync_queue (id, resource_type, resource_uuid, op_type, last_modify_at, owner_id) VALUES "
                "(1, 'folder', 'f-anna', 'add', 1, %1), (2, 'folder', 'f-none', 'add', 1, %1),"
                "(3, 'article', 'n-anna', 'add', 1, %1), (4, 'article', 'n-pulled', 'update', 1, %1),"
                "(5, 'article', 'n-none', 'add', 1, %1), (6, 'article', 'n-learner', 'add', 1, %1),"
                "(7, 'article', 'n-gone', 'delete', 1, %1), (8, 'article', 'n-carl', 'add', 1, %1),"
                "(9, 'article', 'n-edited', 'add', 100, %1), (10, 'article', 'n-edited', 'update', 200, 11),"
                "(11, 'article', 'n-late', 'delete', 300, %1), (12, 'article', 'n-late', 'update', 200, 11);")
                  .arg(s(c.givenTo)));
        openAndClose(fixture);
        EXPECT_EQ(fixture.raw.userVersion(), AppDatabase::schemaVersion);
        EXPECT_EQ(queue(fixture.raw), c.rows);

        // The step again, over the file it mended: nothing changes.
        const std::vector<std::string> mended = queue(fixture.raw, "*");
        fixture.raw.exec(s("PRAGMA user_version = 24;"));
        openAndClose(fixture);
        EXPECT_EQ(fixture.raw.userVersion(), AppDatabase::schemaVersion);
        EXPECT_EQ(queue(fixture.raw, "*"), mended);
    }
}

// A version-25 file that still holds changes of no account (left by step 24 with no session kept),
// among Anna's (11) own. Those whose note or folder names an account by now (a pull named the note
// since) go to it, the newer of two rows of one resource staying; the others are the local
// learner's and leave the queue. Owned rows stay as they are, whatever their note names.
TEST(Migration, FromVersionTwentyFiveChangesOfNoAccountLeaveTheQueueOrGoToTheAccountNamedNow)
{
    DatabaseFixture fixture;
    fixture.raw.exec(legacySchema(25)
        + s("INSERT INTO folders (id, name, user_id, sync_id) VALUES (1, 'Anna', '11', 'f-anna'), "
            "(2, 'Nobody', NULL, 'f-none');"
            "INSERT INTO articles (id, user_id, source_type, folder_id, sync_id) VALUES "
            "(1, '11', 'NOTE', NULL, 'n-named'), (2, NULL, 'NOTE', 1, 'n-in-annas'), (3, '-1', 'NOTE', 2, 'n-learner'),"
            "(4, '11', 'NOTE', NULL, 'n-both'), (5, NULL, 'NOTE', NULL, 'n-typed');"
            "INSERT INTO sync_queue (id, resource_type, resource_uuid, op_type, last_modify_at, owner_id) VALUES "
            "(1, 'article', 'n-named', 'update', 1, NULL), (2, 'article', 'n-in-annas', 'add', 1, NULL),"
            "(3, 'article', 'n-learner', 'add', 1, NULL), (4, 'folder', 'f-none', 'add', 1, NULL),"
            "(5, 'article', 'n-gone', 'delete', 1, NULL), (6, 'folder', 'f-anna', 'update', 1, NULL),"
            "(7, 'article', 'n-both', 'update', 500, 11), (8, 'article', 'n-both', 'add', 100, NULL),"
            "(9, 'article', 'n-typed', 'update', 1, 11);"));
    const auto queue = [&fixture] {
        std::vector<std::string> rows;
        for (const QStringList& row : fixture.raw.rows(s("SELECT * FROM sync_queue ORDER BY id"))) {
            rows.push_back(row.join(QLatin1Char(' ')).toStdString());
        }
        return rows;
    };
    const auto owners = [&fixture] {
        std::vector<std::string> rows;
        for (const QStringList& row : fixture.raw.rows(s("SELECT id, owner_id FROM sync_queue ORDER BY id"))) {
            rows.push_back(row.join(QLatin1Char(' ')).toStdString());
        }
        return rows;
    };
    openAndClose(fixture);
    EXPECT_EQ(fixture.raw.userVersion(), AppDatabase::schemaVersion);
    EXPECT_EQ(owners(), (std::vector<std::string> { "1 11", "2 11", "6 11", "7 11", "9 11" }));
    EXPECT_EQ(fixture.raw.rows(s("SELECT id FROM articles ORDER BY id")).size(), 5u) << "the notes stay";

    // The step again, over the file it settled: nothing changes.
    const std::vector<std::string> settled = queue();
    fixture.raw.exec(s("PRAGMA user_version = 25;"));
    openAndClose(fixture);
    EXPECT_EQ(queue(), settled);
}

} // namespace
