// Opening the database file: creation, the stored version, the statements of every open, the
// temporary folder, closing, and the provider across a restore.
#include "persistence/database_fixture.h"

#include "core/persistence/database_worker.h"
#include "core/persistence/persistence_providers.h"
#include "support/utf8.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Sorting by root page lists tables in the order they were created, as long as the file has not
// freed a page that a later table could reuse. `sqlite_sequence` is left out because SQLite adds
// it by itself for AUTOINCREMENT columns, so no schema entity describes it.
QStringList tableNames(const RawFile& file)
{
    QStringList names;
    for (const auto& row :
        file.rows(s("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' "
                    "ORDER BY rootpage"))) {
        names << row.front();
    }
    return names;
}

TEST(DatabaseOpen, NewFileGetsTheWholeSchemaInOrder)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    // Awaiting one request makes sure the opening has finished; without it the raw reads below
    // could look at a file that has no tables yet.
    EXPECT_EQ(await(db->select<LocalUsersTable>()).size(), 0u);
    EXPECT_EQ(db->filePath(), fixture.path);

    // The order matters as well as the names: `tableNames` returns creation order, so moving a
    // table in `allSchemaEntities` must move it in the file too. The size, first and last name are
    // pinned separately, because a table missing from the entity list would be missing on both
    // sides of the comparison.
    QStringList expected;
    for (const SchemaEntity& entity : AppDatabase::allSchemaEntities()) {
        if (entity.kind == SchemaEntity::Kind::Table) {
            expected << entity.name;
        }
    }
    EXPECT_EQ(expected.size(), 22);
    EXPECT_EQ(expected.front(), s("app_metadata"));
    EXPECT_EQ(expected.back(), s("note_annotations"));
    EXPECT_EQ(tableNames(fixture.raw), expected);
    // SQLite keeps the text of the CREATE statement, so this compares columns, their order and the
    // spacing exactly.
    EXPECT_EQ(fixture.raw.scalar(s("SELECT sql FROM sqlite_master WHERE name = 'idx_sync_queue_status'")),
        s("CREATE INDEX idx_sync_queue_status ON sync_queue (sync_status, next_retry_at)"));
    EXPECT_EQ(fixture.raw.userVersion(), AppDatabase::schemaVersion);
    // WAL mode is recorded in the file, so another connection can see it. `foreign_keys` and
    // `busy_timeout` belong to a single connection and have to be asked through `db` itself.
    EXPECT_EQ(fixture.raw.scalar(s("PRAGMA journal_mode")), s("wal"));
    EXPECT_EQ(await(db->selectRaw(s("PRAGMA foreign_keys"))).front().value(0).toInt(), 1);
    EXPECT_EQ(await(db->selectRaw(s("PRAGMA busy_timeout"))).front().value(0).toInt(), 5000);
}

TEST(DatabaseOpen, FileAtTheCurrentVersionRunsNoCreateOrUpgradeStatement)
{
    DatabaseFixture fixture;
    // Only one table: a create step would add the other twenty-one.
    fixture.raw.exec(AppMetadataTable::info().createStatement()
        + QStringLiteral("PRAGMA user_version = %1;").arg(AppDatabase::schemaVersion));
    auto db = fixture.open();
    EXPECT_EQ(await(db->select<AppMetadataTable>()).size(), 0u);
    EXPECT_EQ(tableNames(fixture.raw), QStringList { s("app_metadata") });
    // Being at the current version skips the schema steps but not the settings: journal mode and
    // foreign keys are still applied.
    EXPECT_EQ(fixture.raw.scalar(s("PRAGMA journal_mode")), s("wal"));
    EXPECT_EQ(await(db->selectRaw(s("PRAGMA foreign_keys"))).front().value(0).toInt(), 1);
}

TEST(DatabaseOpen, FileAboveTheCurrentVersionIsLeftAloneButStamped)
{
    DatabaseFixture fixture;
    // The case holds only while 30 is greater than `AppDatabase::schemaVersion`; raise it here
    // before the schema gets that far.
    fixture.raw.exec(
        s("CREATE TABLE future_table (x INTEGER); INSERT INTO future_table VALUES (7); PRAGMA user_version = 30;"));
    const auto before = schemaSnapshot(fixture.raw);
    auto db = fixture.open();
    EXPECT_EQ(await(db->selectRaw(s("SELECT x FROM future_table"))).front().value(0).toInt(), 7);
    await(db->close());
    EXPECT_EQ(schemaSnapshot(fixture.raw), before);
    // The stamp goes downwards, from 30 to the current version, while the unknown table and its
    // row stay as they were.
    EXPECT_EQ(fixture.raw.userVersion(), AppDatabase::schemaVersion);
}

TEST(DatabaseOpen, FailedOpenFailsTheWaitingRequestsAndKeepsTheVersion)
{
    DatabaseFixture fixture;
    // An index on a column that step 21 drops makes that step fail.
    fixture.raw.exec(legacySchema(20)
        + s("CREATE INDEX blocker ON local_vocabularies (document_id);"
            "INSERT INTO local_vocabularies (owner_id, article_id, word) VALUES (1, 1, 'kept');"));
    auto db = fixture.open();
    // Both requests are issued before either is awaited, so they wait for the same opening and
    // both must receive its error.
    auto first = db->select<LocalVocabulariesTable>();
    auto second = db->selectRaw(s("SELECT 1"));
    try {
        await(std::move(first));
        // `ADD_FAILURE` records the failure without throwing, so the checks after the try block
        // still run.
        ADD_FAILURE() << "opened";
    } catch (const SqliteError& e) {
        EXPECT_TRUE(e.message().contains(s("blocker"))) << e.message().toStdString();
    }
    EXPECT_THROW(await(std::move(second)), SqliteError);
    // Version 20 and the 19 columns belong together: a failed step must leave neither a raised
    // version nor a half-changed table, otherwise the next attempt would start from a state no
    // step expects.
    EXPECT_EQ(fixture.raw.userVersion(), 20);
    EXPECT_EQ(fixture.raw.rows(s("PRAGMA table_info(local_vocabularies)")).size(), 19u);

    // Once the obstacle is gone the next request runs the same steps again.
    fixture.raw.exec(s("DROP INDEX blocker;"));
    const auto words = await(db->select<LocalVocabulariesTable>());
    ASSERT_EQ(words.size(), 1u);
    // The row was written under version 20, so finding it here shows that the upgrade carries data
    // over as well as structure.
    EXPECT_EQ(words.front().word, s("kept"));
    EXPECT_EQ(fixture.raw.userVersion(), AppDatabase::schemaVersion);
}

TEST(DatabaseOpen, TemporaryFolderIsChosenOnceAProcess)
{
    // SQLite keeps the folder for the whole process: the first database of a storage root sets it.
    QString chosen;
    {
        DatabaseFixture fixture;
        auto db = std::make_unique<AppDatabase>(fixture.storage.paths());
        await(db->selectRaw(s("SELECT 1")));
        ASSERT_NE(sqlite3_temp_directory, nullptr);
        // The text is copied into a string declared outside the block, so it can still be compared
        // after the first fixture is gone. An earlier test in the same process may already have
        // set the folder, which is why the value is recorded and not compared with this fixture's
        // own.
        chosen = QString::fromUtf8(sqlite3_temp_directory);
        await(db->close());
    }
    DatabaseFixture other;
    auto db = std::make_unique<AppDatabase>(other.storage.paths());
    await(db->selectRaw(s("SELECT 1")));
    // This makes the next check meaningful: if both storages had the same temporary folder,
    // equality would prove nothing.
    EXPECT_NE(chosen, other.storage.temporary());
    EXPECT_EQ(QString::fromUtf8(sqlite3_temp_directory), chosen);
}

TEST(DatabaseOpen, CloseIsSafeToRepeatAndLaterRequestsFail)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    await(db->insert(AppMetadataCompanion { .key = s("k"), .value = s("v") }));
    bool done = false;
    // `done` is captured by reference and declared before the subscription, so it is destroyed
    // after it. Closing must both call the done callback and deactivate the subscription by the
    // time `close` completes.
    auto subscription = db->watch<AppMetadataTable>(
        {}, [](auto) {}, {}, [&done] { done = true; });
    await(db->close());
    EXPECT_TRUE(done);
    EXPECT_FALSE(subscription.isActive());
    EXPECT_NO_THROW(await(db->close()));
    // A closed database stays closed. Unlike a failed opening, which the next request tries again,
    // a request made now is refused with `StateError`.
    EXPECT_THROW(await(db->select<AppMetadataTable>()), StateError);
    // The connection is closed: nothing holds the write-ahead log open any more.
    EXPECT_EQ(fixture.raw.scalar(s("SELECT value FROM app_metadata")), s("v"));
}

TEST(DatabaseOpen, RequestsBeforeThePreparationWaitAndRunInOrder)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    // Issued in the same turn as the construction, before the connection is prepared.
    auto insert = db->insert(AppMetadataCompanion { .key = s("k"), .value = s("v") });
    auto read = db->select<AppMetadataTable>();
    await(std::move(insert));
    // The size proves the order: a read that overtook the insert would return 0 rows.
    EXPECT_EQ(await(std::move(read)).size(), 1u);
}

TEST(DatabaseProvider, RestoreGivesANewInstanceOnTheRestoredFile)
{
    TemporaryStorage storage;
    ProviderContainer container({ storage.override() });
    auto first = container.read(appDatabaseProvider);
    // The container hands out the same instance until it is invalidated, so every reader shares
    // one database.
    EXPECT_EQ(container.read(appDatabaseProvider), first);
    await(first->insert(AppMetadataCompanion { .key = s("k"), .value = s("before") }));
    const QString path = first->filePath();
    EXPECT_TRUE(path.endsWith(s("/kestrine/db/vellumix.sqlite"))) << path.toStdString();
    const QString chosen = QString::fromUtf8(sqlite3_temp_directory);

    // The restore: close, replace the files, invalidate.
    await(first->close());
    const QString backup = storage.path(s("backup.sqlite"));
    {
        // The backup is closed before it is copied. Only its main file is copied, so rows still
        // sitting in its write-ahead log would be lost.
        AppDatabase other(backup);
        await(other.insert(AppMetadataCompanion { .key = s("k"), .value = s("restored") }));
        await(other.close());
    }
    // `QFile::copy` does not overwrite, so the main file has to go first. The `-wal` and `-shm`
    // files belong to the old content and must not be left beside the restored file.
    for (const char* suffix : { "", "-wal", "-shm" }) {
        QFile::remove(path + s(suffix));
    }
    ASSERT_TRUE(QFile::copy(backup, path));
    // Without this the container would return `first` again, which is closed and refuses requests.
    container.invalidate(appDatabaseProvider);

    auto second = container.read(appDatabaseProvider);
    EXPECT_NE(second, first);
    const auto rows = await(second->select<AppMetadataTable>());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().value, s("restored"));
    EXPECT_EQ(QString::fromUtf8(sqlite3_temp_directory), chosen);
    await(second->close());
}

} // namespace

TEST(DatabaseWorkerShutdown, StopAllFinishesTheQueueAndEndsEveryThread)
{
    // A database a stalled coroutine still holds outlives the application object; its thread must
    // have ended before the process tears down its globals.
    DatabaseFixture fixture;
    // The jobs hold a reference to this counter from the worker's thread, so it is declared before
    // the worker and outlives it. It is atomic because two threads use it.
    std::atomic<int> ran = 0;
    auto worker = std::make_unique<DatabaseWorker>(fixture.path, [](Connection&) {});
    for (int i = 0; i < 3; ++i) {
        worker->post({ .run =
                           [&ran](Connection&) {
                               // The pause keeps jobs waiting when `stopAll` is called: three jobs
                               // take about 60 ms, while posting them takes almost no time.
                               std::this_thread::sleep_for(std::chrono::milliseconds(20));
                               ++ran;
                           },
            .fail = [](std::exception_ptr) {} });
    }
    DatabaseWorker::stopAll();
    EXPECT_EQ(ran.load(), 3); // every job posted before ran, and the thread is gone
    std::atomic<bool> failed = false;
    // The flag is read right after `post` with no waiting, so a stopped worker has to call `fail`
    // before `post` returns. A job dropped in silence would leave its caller waiting forever.
    worker->post({ .run = [](Connection&) {}, .fail = [&failed](std::exception_ptr) { failed = true; } });
    EXPECT_TRUE(failed.load());
    worker.reset(); // a second stop and join are harmless
}
