#include "sync/sync_center_fixture.h"

#include "core/storage/backup_archive.h"
#include "support/zip_builder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <zip.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

QStringList syncCenterTestEntries(const QString& archive)
{
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    EXPECT_NE(zip, nullptr);
    QStringList names;
    for (zip_int64_t i = 0; zip && i < zip_get_num_entries(zip, 0); ++i) {
        names << QString::fromUtf8(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0));
    }
    if (zip) {
        zip_discard(zip);
    }
    names.sort();
    return names;
}

TEST(SyncCenterTest, TheProviderNeedsAUserAndTheLocalLearnerHasACentre)
{
    SyncCenterFixture none(SessionSnapshot::empty());
    EXPECT_EQ(none.container->read(syncCenterProvider), nullptr);
    SyncCenterFixture local(SessionSnapshot::local());
    ASSERT_NE(local.container->read(syncCenterProvider), nullptr);
    EXPECT_EQ(local.container->read(syncCenterProvider)->userId(), -1);
}

TEST(SyncCenterTest, ThePendingCountIsTheWaitingQueueAndTheStoredChanges)
{
    SyncCenterFixture f;
    EXPECT_EQ(await(f.centre()->snapshot()), SyncSnapshot {});
    f.addTask(QStringLiteral("pending"));
    f.addTask(QStringLiteral("error"));
    f.addTask(QStringLiteral("success"));
    // Learning documents are never synchronised, so they never count.
    f.setMetadata(QStringLiteral("sync.queue.7"), QStringLiteral(R"([{"a":1}, 2, {"b":2}])"));
    f.setMetadata(QStringLiteral("sync.lastCompletedAt"), QStringLiteral("not a time"));
    const SyncSnapshot snapshot = await(f.centre()->snapshot());
    EXPECT_EQ(snapshot.pendingCount, 4);
    EXPECT_FALSE(snapshot.lastCompletedAt);

    f.setMetadata(QStringLiteral("sync.queue.7"), QStringLiteral(R"({"a":1})"));
    EXPECT_EQ(await(f.centre()->snapshot()).pendingCount, 2);
    f.setMetadata(QStringLiteral("sync.queue.7"), QStringLiteral("[not json"));
    EXPECT_ANY_THROW(await(f.centre()->snapshot()));
}

TEST(SyncCenterTest, MarkingACompletionStoresTheClocksTimeInUtc)
{
    SyncCenterFixture f;
    f.clock->advance(std::chrono::milliseconds(1777653005123 - f.clock->nowMs()));
    await(f.centre()->markSyncCompleted());
    await(f.centre()->markSyncCompleted());
    EXPECT_EQ(f.metadata(QStringLiteral("sync.lastCompletedAt")), QStringLiteral("2026-05-01T16:30:05.123Z"));
    const SyncSnapshot snapshot = await(f.centre()->snapshot());
    ASSERT_TRUE(snapshot.lastCompletedAt);
    EXPECT_EQ(snapshot.lastCompletedAt->toMSecsSinceEpoch(), 1777653005123);
}

TEST(SyncCenterTest, TheArchiveHoldsEveryFileButBackupsAndTheLiveDatabase)
{
    SyncCenterFixture f;
    f.seedLibrary();
    f.write(QStringLiteral("notes/backups/hidden.txt"), "x");
    f.write(QStringLiteral("backups/old.zip"), "x");
    QDir().mkpath(f.rootPath(QStringLiteral("empty/inner")));
    const QString archive = await(f.centre()->writeBackup(std::nullopt));
    EXPECT_EQ(QFileInfo(archive).absolutePath(), f.rootPath(QStringLiteral("backups")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^vellumix-backup-\\d+\\.zip$"))
                    .match(QFileInfo(archive).fileName())
                    .hasMatch());
    EXPECT_EQ(syncCenterTestEntries(archive),
        (QStringList { QStringLiteral("db/vellumix.sqlite"), QStringLiteral("images/pic.png"),
            QStringLiteral("notes/a.md"), QStringLiteral("notes/a/att.bin"), QStringLiteral("top.txt") }));
    // Nothing of the database snapshot stays behind.
    EXPECT_EQ(QDir(f.rootPath(QStringLiteral("backups"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(SyncCenterTest, ABlankTargetFolderWritesToTheBackupsFolderAndAGivenOneIsCreated)
{
    SyncCenterFixture f;
    const QString blank = await(f.centre()->writeBackup(QStringLiteral("   ")));
    EXPECT_EQ(QFileInfo(blank).absolutePath(), f.rootPath(QStringLiteral("backups")));
    const QString elsewhere = f.storage.path(QStringLiteral("Out/deep"));
    const QString given = await(f.centre()->writeBackup(QStringLiteral(" ") + elsewhere + QStringLiteral(" ")));
    EXPECT_EQ(QFileInfo(given).absolutePath(), elsewhere);
}

TEST(SyncCenterTest, ARestoreBringsBackTheFilesAndRowsAndKeepsTheBackups)
{
    SyncCenterFixture f;
    f.seedLibrary();
    f.setMetadata(QStringLiteral("probe"), QStringLiteral("before"));
    const std::map<QString, QByteArray> before = f.files();
    std::vector<int> progress;
    const QString archive = await(f.centre()->writeBackup(std::nullopt, [&progress](int done, int total) {
        progress.push_back(done);
        EXPECT_EQ(total, 5);
    }));
    EXPECT_TRUE(waitUntil([&progress] { return !progress.empty() && progress.back() == 5; }));

    f.write(QStringLiteral("notes/a.md"), "changed");
    f.write(QStringLiteral("notes/new.md"), "new");
    QFile::remove(f.rootPath(QStringLiteral("top.txt")));
    f.setMetadata(QStringLiteral("probe"), QStringLiteral("after"));
    f.write(QStringLiteral("backups/keep.txt"), "kept");
    const int refreshes = f.container->read(notesRefreshCounter);

    await(f.centre()->restoreBackup(archive));
    EXPECT_EQ(f.metadata(QStringLiteral("probe")), QStringLiteral("before"));
    std::map<QString, QByteArray> after = f.files();
    EXPECT_EQ(after.erase(QStringLiteral("backups/keep.txt")), 1u);
    EXPECT_EQ(after.erase(QStringLiteral("backups/") + QFileInfo(archive).fileName()), 1u);
    std::map<QString, QByteArray> expected = before;
    // The database is compared by its rows above: the copy is consistent, not a byte copy.
    for (auto* side : { &after, &expected }) {
        for (auto it = side->begin(); it != side->end();) {
            it = it->first.startsWith(QStringLiteral("db/")) ? side->erase(it) : std::next(it);
        }
    }
    EXPECT_EQ(after, expected);
    EXPECT_GT(f.container->read(notesRefreshCounter), refreshes);
    EXPECT_FALSE(f.container->read(restorePauseProvider)->isHeld());
}

TEST(SyncCenterTest, BadArchivesAreRefusedWithTheLibraryUntouched)
{
    const QByteArray database = SyncCenterFixture::validDatabaseBytes();
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> entries;
        const char* message;
    };
    const std::vector<Case> cases {
        { "escaping", { { QStringLiteral("db/vellumix.sqlite"), database }, { QStringLiteral("../x"), "x" } },
            "不安全" },
        { "absolute", { { QStringLiteral("db/vellumix.sqlite"), database }, { QStringLiteral("/x"), "x" } }, "不安全" },
        { "backslash", { { QStringLiteral("db/vellumix.sqlite"), database }, { QStringLiteral("a\\..\\..\\x"), "x" } },
            "不安全" },
        { "drive", { { QStringLiteral("db/vellumix.sqlite"), database }, { QStringLiteral("C:/x"), "x" } }, "不安全" },
        { "no database", { { QStringLiteral("notes/a.md"), "x" } }, "没有数据库" },
        { "corrupt database", { { QStringLiteral("db/vellumix.sqlite"), QByteArray(8192, 'z') } }, "无法打开" },
        { "over the cap", { { QStringLiteral("db/vellumix.sqlite"), database }, { QStringLiteral("big.bin"), "x" } },
            "过大" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncCenterFixture f;
        f.seedLibrary();
        f.setMetadata(QStringLiteral("probe"), QStringLiteral("live"));
        const std::map<QString, QByteArray> before = f.files();
        QByteArray bytes = buildZip(c.entries);
        if (QByteArray(c.name) == "over the cap") {
            SyncCenterFixture::declareSize(bytes, "big.bin", 0xFFFFFFF0u);
        }
        const QString archive = f.storage.path(QStringLiteral("bad.zip"));
        f.writeAbsolute(archive, bytes);
        try {
            await(f.centre()->restoreBackup(archive));
            ADD_FAILURE() << "restored";
        } catch (const ArgumentError& error) {
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.message))) << error.message().toStdString();
        }
        EXPECT_EQ(f.files(), before);
        // The database was never closed.
        EXPECT_EQ(f.metadata(QStringLiteral("probe")), QStringLiteral("live"));
    }
}

TEST(SyncCenterTest, AnEmptyArchiveIsAValidBackupFileButHasNoDatabaseToRestore)
{
    SyncCenterFixture f;
    const QString archive = f.storage.path(QStringLiteral("empty.zip"));
    backuparchive::writeArchive(f.storage.path(QStringLiteral("nothing")), archive, QString());
    EXPECT_TRUE(syncCenterTestEntries(archive).isEmpty());
    EXPECT_THROW(await(f.centre()->restoreBackup(archive)), ArgumentError);
}

TEST(SyncCenterTest, EntryNamesThatCouldLeaveTheirFolderAreNotSafe)
{
    for (const char* name : { "", "/a", "a//b", "./a", "a/../b", "..", "C:x", "a\\b", "a\x01" }) {
        EXPECT_FALSE(backuparchive::isSafeEntryName(QString::fromUtf8(name))) << name;
    }
    for (const char* name : { "a", "notes/a.md", "a..b/c", ".hidden/x", "笔记/附件.png" }) {
        EXPECT_TRUE(backuparchive::isSafeEntryName(QString::fromUtf8(name))) << name;
    }
}

} // namespace
