/*
 * Backs up and restores a real storage root through the sync centre and compares files and
 * database rows before and after. Around that it checks how the pending count and completion time
 * are derived from the task queue and stored metadata, and calls the archive functions directly
 * for entry names and stopping. The restore tests share a pattern: seed the root, record its
 * files, write or build an archive, change something, restore, compare. Successful restores must
 * reproduce the recorded state outside the backups folder, while refused or stopped ones must
 * leave the root as it was, with no .restore staging folder.
 */
#include "sync/sync_center_fixture.h"

#include "core/storage/backup_archive.h"
#include "core/storage/restore_stops.h"
#include "core/storage/storage_providers.h"
#include "support/zip_builder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Lists the entry names in sorted order, so a comparison does not depend on the order in which
// they were packed. An archive that cannot be opened fails the test and gives an empty list.
QStringList syncCenterTestEntries(const QString& archive)
{
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    EXPECT_NE(zip, nullptr);
    QStringList names;
    // EXPECT_NE does not end the function, so the null check keeps a failed open from being read.
    for (zip_int64_t i = 0; zip && i < zip_get_num_entries(zip, 0); ++i) {
        // Copied at once, since libzip owns the returned name and frees it with the archive.
        names << QString::fromUtf8(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0));
    }
    if (zip) {
        // Closes the archive without writing anything back.
        zip_discard(zip);
    }
    names.sort();
    return names;
}

TEST(SyncCenterTest, TheProviderNeedsAUserAndTheLocalLearnerHasACentre)
{
    SyncCenterFixture none(SessionSnapshot::empty());
    // Without a user the provider holds null rather than a centre with an invalid id, so its
    // readers have to check.
    EXPECT_EQ(none.container->read(syncCenterProvider), nullptr);
    SyncCenterFixture local(SessionSnapshot::local());
    ASSERT_NE(local.container->read(syncCenterProvider), nullptr);
    // The local learner has the id -1, which also ends up in the metadata keys, as in
    // sync.queue.-1.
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
    f.setMetadata(QStringLiteral("sync.lastCompletedAt.%1").arg(7), QStringLiteral("not a time"));
    const SyncSnapshot snapshot = await(f.centre()->snapshot());
    // Two waiting tasks plus the two objects in the stored list make 4. The bare number between
    // them and the successful task add nothing.
    EXPECT_EQ(snapshot.pendingCount, 4);
    // A stored time that cannot be parsed reads as no completion instead of failing the snapshot.
    EXPECT_FALSE(snapshot.lastCompletedAt);

    // Valid JSON that is not a list adds nothing, which leaves the two tasks. Text that is not
    // JSON at all makes the snapshot throw, as the last lines check.
    f.setMetadata(QStringLiteral("sync.queue.7"), QStringLiteral(R"({"a":1})"));
    EXPECT_EQ(await(f.centre()->snapshot()).pendingCount, 2);
    f.setMetadata(QStringLiteral("sync.queue.7"), QStringLiteral("[not json"));
    EXPECT_ANY_THROW(await(f.centre()->snapshot()));
}

TEST(SyncCenterTest, TheLocalLearnerCountsOnlyWhatIsTheirs)
{
    // The queue waits for a signed-in account; the local learner's changes are never queued, so
    // tasks left by an account are not the local learner's to send.
    SyncCenterFixture f(SessionSnapshot::local());
    f.addTask(QStringLiteral("pending"));
    f.addTask(QStringLiteral("error"));
    // Stored under the id of another account, so it must not reach the local learner's count
    // either.
    f.setMetadata(QStringLiteral("sync.queue.7"), QStringLiteral(R"([{"a":1}])"));
    EXPECT_EQ(await(f.centre()->snapshot()).pendingCount, 0);
    f.setMetadata(QStringLiteral("sync.queue.-1"), QStringLiteral(R"([{"a":1}, {"b":2}])"));
    // Only the two changes under the learner's own key are counted; the account's two tasks are
    // still in the queue and still ignored.
    EXPECT_EQ(await(f.centre()->snapshot()).pendingCount, 2);
}

TEST(SyncCenterTest, MarkingACompletionStoresTheClocksTimeInUtc)
{
    SyncCenterFixture f;
    // advance() takes a step, not a time, so the current reading is subtracted to land exactly on
    // the wanted millisecond.
    f.clock->advance(std::chrono::milliseconds(1777653005123 - f.clock->nowMs()));
    await(f.centre()->markSyncCompleted());
    // A second mark must replace the stored value under the same key, not fail on a duplicate.
    await(f.centre()->markSyncCompleted());
    EXPECT_EQ(f.metadata(QStringLiteral("sync.lastCompletedAt.7")), QStringLiteral("2026-05-01T16:30:05.123Z"));
    const SyncSnapshot snapshot = await(f.centre()->snapshot());
    ASSERT_TRUE(snapshot.lastCompletedAt);
    EXPECT_EQ(snapshot.lastCompletedAt->toMSecsSinceEpoch(), 1777653005123);
}

TEST(SyncCenterTest, TheArchiveHoldsEveryFileButTheBackupsFolderAndTheLiveDatabase)
{
    SyncCenterFixture f;
    f.seedLibrary();
    // Only the top-level backups folder is left out: a note may be called "backups".
    f.write(QStringLiteral("notes/backups/kept.txt"), "x");
    // Left out of the archive but not deleted: it is one of the two files counted in the folder at
    // the end, the new archive being the other.
    f.write(QStringLiteral("backups/old.zip"), "x");
    // Folders without files get no entry, so neither of these appears in the list below.
    QDir().mkpath(f.rootPath(QStringLiteral("empty/inner")));
    const QString archive = await(f.centre()->writeBackup(std::nullopt));
    EXPECT_EQ(QFileInfo(archive).absolutePath(), f.rootPath(QStringLiteral("backups")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^vellumix-backup-\\d+\\.zip$"))
                    .match(QFileInfo(archive).fileName())
                    .hasMatch());
    // The live database is not packed as it lies on disk; a snapshot of it takes its place under
    // the same name.
    EXPECT_EQ(syncCenterTestEntries(archive),
        (QStringList { QStringLiteral("db/vellumix.sqlite"), QStringLiteral("images/pic.png"),
            QStringLiteral("notes/a.md"), QStringLiteral("notes/a/att.bin"), QStringLiteral("notes/backups/kept.txt"),
            QStringLiteral("top.txt") }));
    // Nothing of the database snapshot stays behind.
    EXPECT_EQ(QDir(f.rootPath(QStringLiteral("backups"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(SyncCenterTest, ABlankTargetFolderWritesToTheBackupsFolderAndAGivenOneIsCreated)
{
    SyncCenterFixture f;
    // A target of nothing but spaces counts as no target.
    const QString blank = await(f.centre()->writeBackup(QStringLiteral("   ")));
    EXPECT_EQ(QFileInfo(blank).absolutePath(), f.rootPath(QStringLiteral("backups")));
    const QString elsewhere = f.storage.path(QStringLiteral("Out/deep"));
    // The spaces around the path are trimmed, and both missing folder levels are created.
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
    // The total is 5: the database copy, the picture, the note, its attachment and the file at the
    // top.
    const QString archive = await(f.centre()->writeBackup(std::nullopt, [&progress](int done, int total) {
        progress.push_back(done);
        EXPECT_EQ(total, 5);
    }));
    // Reports can still be on their way when the backup itself has ended, so the last one is
    // waited for.
    EXPECT_TRUE(waitUntil([&progress] { return !progress.empty() && progress.back() == 5; }));

    // One change of each kind after the backup: a file altered, one added, one removed and a row
    // rewritten. The restore must undo them all, while the file put into backups must survive.
    f.write(QStringLiteral("notes/a.md"), "changed");
    f.write(QStringLiteral("notes/new.md"), "new");
    QFile::remove(f.rootPath(QStringLiteral("top.txt")));
    f.setMetadata(QStringLiteral("probe"), QStringLiteral("after"));
    f.write(QStringLiteral("backups/keep.txt"), "kept");
    const int refreshes = f.container->read(notesRefreshCounter);

    await(f.centre()->restoreBackup(archive));
    // Read through the provider after the restore, so the value comes from the reopened database
    // and not from the connection that was closed.
    EXPECT_EQ(f.metadata(QStringLiteral("probe")), QStringLiteral("before"));
    std::map<QString, QByteArray> after = f.files();
    // An erase that returns 1 proves the file was kept, and also takes it out of the comparison,
    // since the recorded state had neither this file nor the archive.
    EXPECT_EQ(after.erase(QStringLiteral("backups/keep.txt")), 1u);
    EXPECT_EQ(after.erase(QStringLiteral("backups/") + QFileInfo(archive).fileName()), 1u);
    std::map<QString, QByteArray> expected = before;
    // The database is compared by its rows above: the copy is consistent, not a byte copy.
    for (auto* side : { &after, &expected }) {
        for (auto it = side->begin(); it != side->end();) {
            // Erasing invalidates the iterator, so the loop continues from the one that erase
            // returns.
            it = it->first.startsWith(QStringLiteral("db/")) ? side->erase(it) : std::next(it);
        }
    }
    EXPECT_EQ(after, expected);
    // The counter has to rise so that whatever depends on it reads the restored notes again.
    EXPECT_GT(f.container->read(notesRefreshCounter), refreshes);
    // A pause that stayed held would keep the library's writers waiting after the restore.
    EXPECT_FALSE(f.container->read(restorePauseProvider)->isHeld());
}

// Every entry of the root but the database and the backups folder, by relative path.
std::map<QString, QByteArray> syncCenterTestLibrary(const SyncCenterFixture& f)
{
    std::map<QString, QByteArray> files = f.files();
    for (auto it = files.begin(); it != files.end();) {
        // Matched from the start of the path, so notes/backups.md and deeper folders called
        // backups stay in the result.
        const bool skipped
            = it->first.startsWith(QStringLiteral("db/")) || it->first.startsWith(QStringLiteral("backups/"));
        it = skipped ? files.erase(it) : std::next(it);
    }
    return files;
}

// Empties the root but for the database and the backups folder.
void syncCenterTestEmptyRoot(const SyncCenterFixture& f)
{
    const QDir root(f.rootPath());
    // Hidden entries are listed as well, since the default filter would leave them in the root.
    for (const QString& name : root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (name != QStringLiteral("db") && name != QStringLiteral("backups")) {
            ASSERT_TRUE(QDir(root.filePath(name)).removeRecursively()) << name.toStdString();
        }
    }
}

TEST(SyncCenterTest, EveryFileComesBackWithItsNameAndBytes)
{
    SyncCenterFixture f;
    // Names with characters that an archive or a file system may treat specially. The explicit
    // length on the binary content keeps its leading zero byte, which would otherwise end the
    // string at once.
    const std::vector<std::pair<QString, QByteArray>> written {
        { QStringLiteral("notes/a\\b.md"), "backslash" },
        { QStringLiteral("notes/attachments/n1/tab\there.png"), QByteArray("\x00\x01tab", 5) },
        { QStringLiteral("articles/x\x01y/content.md"), "control" },
        { QStringLiteral("notes/笔记.md"), "中文" },
        { QStringLiteral("notes/attachments/😀/face 😀.png"), "emoji" },
        // A note whose id is "backups", and a folder of that name deeper down.
        { QStringLiteral("notes/backups.md"), "note" },
        { QStringLiteral("notes/attachments/backups/kept.png"), "its attachment" },
        { QStringLiteral("notes/attachments/n1/backups/deep.txt"), "nested" },
        // Plain names that look like escapes stay what they are.
        { QStringLiteral("notes/a%5Cb.md"), "percent escape look-alike" },
        { QStringLiteral("notes/100%.md"), "percent" },
        { QStringLiteral("notes/mixed%\\.md"), "percent and backslash" },
    };
    for (const auto& [name, bytes] : written) {
        f.write(name, bytes);
    }
    const std::map<QString, QByteArray> before = syncCenterTestLibrary(f);
    // Equal counts show that no two names fell together on disk and that each was really created.
    ASSERT_EQ(before.size(), written.size());
    const QString archive = await(f.centre()->writeBackup(std::nullopt));

    // After this, whatever the comparison finds can only have come out of the archive.
    syncCenterTestEmptyRoot(f);
    ASSERT_TRUE(syncCenterTestLibrary(f).empty());
    await(f.centre()->restoreBackup(archive));
    EXPECT_EQ(syncCenterTestLibrary(f), before);
    EXPECT_EQ(
        QDir(f.rootPath()).entryList({ QStringLiteral(".restore*") }, QDir::AllEntries | QDir::Hidden), QStringList());
}

TEST(SyncCenterTest, EscapedEntryNamesComeBackAndNeverLeaveTheirFolder)
{
    // A literal percent sign needs escaping too: if %41 were stored as it stands, decoding would
    // turn it into the letter A.
    for (const char* path : { "notes/a\\b.md", "tab\there", "100%", "%41", "x\x01/y\x7f", "笔记\\😀" }) {
        bool escaped = false;
        const QString name = backuparchive::entryNameOf(QString::fromUtf8(path), &escaped);
        EXPECT_TRUE(escaped) << path;
        EXPECT_TRUE(backuparchive::isSafeEntryName(name)) << name.toStdString();
        EXPECT_EQ(backuparchive::entryPathOf(name, true), std::optional<QString>(QString::fromUtf8(path))) << path;
    }
    // Starts as true to show that the call clears the flag for a name that needs no escape, not
    // merely leaves it alone.
    bool escaped = true;
    EXPECT_EQ(
        backuparchive::entryNameOf(QStringLiteral("notes/笔记 a.md"), &escaped), QStringLiteral("notes/笔记 a.md"));
    EXPECT_FALSE(escaped);
    // Marked names that are no escapes, or that decode to a name that could leave the folder.
    for (const char* name : { "%2E%2E/x", "a/%2E%2E/x", "a%2Fb", "%2Fx", "a%00b", "a%", "a%4", "a%G1", "a% 1", "%C3%A9",
             "C:%5Cx", "a//%5C" }) {
        // Decoding must not create structure: %2E%2E/x would become ../x, and a%2Fb would gain a
        // folder level. a%4 is cut short and a%G1 has no valid hex digits. Such names give
        // nullopt, not a best guess.
        EXPECT_EQ(backuparchive::entryPathOf(QString::fromUtf8(name), true), std::nullopt) << name;
    }
}

TEST(SyncCenterTest, ArchivesOfEarlierVersionsRestoreTheirNamesAsTheyStand)
{
    SyncCenterFixture f;
    const QString archive = f.storage.path(QStringLiteral("earlier.zip"));
    // These entries carry no mark that their names are escaped, so a%5Cb.md must come back under
    // exactly that name and not as one with a backslash.
    f.writeAbsolute(archive,
        buildZip({ { QStringLiteral("db/vellumix.sqlite"), SyncCenterFixture::validDatabaseBytes() },
            { QStringLiteral("notes/a%5Cb.md"), "a" }, { QStringLiteral("notes/100%.md"), "b" } }));
    await(f.centre()->restoreBackup(archive));
    const std::map<QString, QByteArray> expected { { QStringLiteral("notes/100%.md"), "b" },
        { QStringLiteral("notes/a%5Cb.md"), "a" } };
    EXPECT_EQ(syncCenterTestLibrary(f), expected);
}

TEST(SyncCenterTest, ARestoreWhoseContainerIsGoneLeavesNoStagingBehind)
{
    SyncCenterFixture f;
    f.seedLibrary();
    const QString archive = await(f.centre()->writeBackup(std::nullopt));
    const std::map<QString, QByteArray> before = f.files();
    // Held separately because f.centre() and f.db() read through the container, which disappears
    // during the restore.
    const std::shared_ptr<SyncCenter> centre = f.centre();
    const std::shared_ptr<AppDatabase> database = f.db();
    // The first progress report of the extraction reaches this thread before its end does.
    auto restoring = centre->restoreBackup(archive, [&f](int, int) { f.container.reset(); });
    // Must end without an exception although the container went away in the middle.
    await(std::move(restoring));
    EXPECT_EQ(f.container, nullptr);
    EXPECT_EQ(
        QDir(f.rootPath()).entryList({ QStringLiteral(".restore*") }, QDir::AllEntries | QDir::Hidden), QStringList());
    EXPECT_EQ(f.files(), before);
    // The test still owns the database after the container is gone, so it closes it itself before
    // the storage folder is removed.
    await(database->close());
}

// Runs a restore that must be refused, and answers the refusal's text; fails the test when it restores.
QString syncCenterTestRefusal(SyncCenterFixture& f, const QString& archive)
{
    // Only ArgumentError counts as a refusal; any other exception leaves this function and fails
    // the test. After an unexpected success the empty result matches none of the expected
    // messages.
    try {
        await(f.centre()->restoreBackup(archive));
        ADD_FAILURE() << "restored";
    } catch (const ArgumentError& error) {
        return error.message();
    }
    return {};
}

// Nothing of a refused or stopped restore stays: the library, the database (never closed) and a
// root without a staging folder.
void syncCenterTestExpectUntouched(SyncCenterFixture& f, const std::map<QString, QByteArray>& before)
{
    EXPECT_EQ(f.files(), before);
    // Callers must have set probe to "live" beforehand. Reading it also shows that the database is
    // still open.
    EXPECT_EQ(f.metadata(QStringLiteral("probe")), QStringLiteral("live"));
    EXPECT_EQ(
        QDir(f.rootPath()).entryList({ QStringLiteral(".restore*") }, QDir::AllEntries | QDir::Hidden), QStringList());
}

// An archive is refused before anything of the library is touched. What a restore writes is what its
// archive declares, and that is bounded before anything is written: an entry that inflates past the
// size it declares is damaged, and an archive may ask for kMaxInflation times its own size and an
// allowance, where a run of zeros packs a thousand times.
TEST(SyncCenterTest, BadArchivesAreRefusedWithTheLibraryUntouched)
{
    // A valid database goes into the other cases so that each is refused for its own defect and
    // not for a missing or broken database.
    const QByteArray database = SyncCenterFixture::validDatabaseBytes();
    constexpr qint64 kMiB = 1024 * 1024;
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> entries;
        const char* message;
        // The size an entry declares instead of its own.
        std::optional<std::pair<QByteArray, quint32>> declared {};
    };
    // The two cases with zeros differ in honesty. The first packs 4 MiB but declares 100 bytes, so
    // it is damaged. The second declares its true 40 MiB, yet packs so small that the total
    // exceeds what an archive of its size may ask for.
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
            "过大", std::pair(QByteArray("big.bin"), 0xFFFFFFF0u) },
        { "an entry that inflates past its declared size",
            { { QStringLiteral("db/vellumix.sqlite"), database },
                { QStringLiteral("zeros.bin"), QByteArray(4 * kMiB, 0) } },
            "备份文件无效或已损坏", std::pair(QByteArray("zeros.bin"), 100u) },
        { "an archive that inflates past its bound",
            { { QStringLiteral("db/vellumix.sqlite"), database },
                { QStringLiteral("zeros.bin"), QByteArray(40 * kMiB, 0) } },
            "备份文件过大，无法恢复" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncCenterFixture f;
        f.seedLibrary();
        f.setMetadata(QStringLiteral("probe"), QStringLiteral("live"));
        const std::map<QString, QByteArray> before = f.files();
        QByteArray bytes = buildZip(c.entries);
        if (c.declared) {
            // A zip states an entry's size in its local header and again in the central directory,
            // so two places must have been changed.
            ASSERT_EQ(declareEntrySize(bytes, c.declared->first, c.declared->second), 2);
        }
        // Lies outside the root; inside it, the archive itself would show up as a difference in
        // the files compared afterwards.
        const QString archive = f.storage.path(QStringLiteral("bad.zip"));
        f.writeAbsolute(archive, bytes);
        const QString refusal = syncCenterTestRefusal(f, archive);
        // Each case gives only a telling part of the sentence, so contains() is used instead of
        // equality.
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.message))) << refusal.toStdString();
        syncCenterTestExpectUntouched(f, before);
    }
}

TEST(SyncCenterTest, AnEmptyArchiveIsAValidBackupFileButHasNoDatabaseToRestore)
{
    SyncCenterFixture f;
    const QString archive = f.storage.path(QStringLiteral("empty.zip"));
    // The source folder was never created, which yields an archive without entries rather than an
    // error.
    backuparchive::writeArchive(f.storage.path(QStringLiteral("nothing")), archive, QString());
    EXPECT_TRUE(syncCenterTestEntries(archive).isEmpty());
    // Readable, but refused with the same error type as other archives that cannot be restored.
    EXPECT_THROW(await(f.centre()->restoreBackup(archive)), ArgumentError);
}

TEST(SyncCenterTest, EntryNamesThatCouldLeaveTheirFolderAreNotSafe)
{
    // One example per rule: empty name, leading slash, empty segment, single and double dot
    // segments, drive prefix, backslash and control character.
    for (const char* name : { "", "/a", "a//b", "./a", "a/../b", "..", "C:x", "a\\b", "a\x01" }) {
        EXPECT_FALSE(backuparchive::isSafeEntryName(QString::fromUtf8(name))) << name;
    }
    // Dots are refused only when they make up a whole segment, so a..b and .hidden pass, as do
    // names outside ASCII.
    for (const char* name : { "a", "notes/a.md", "a..b/c", ".hidden/x", "笔记/附件.png" }) {
        EXPECT_TRUE(backuparchive::isSafeEntryName(QString::fromUtf8(name))) << name;
    }
}

// The program's end stops a restore, also one that waits for the library's writers: it ends with
// the stopped sentence and nothing of the library changed.
TEST(SyncCenterTest, AStoppedRestoreChangesNothing)
{
    SyncCenterFixture f;
    f.seedLibrary();
    const QString archive = await(f.centre()->writeBackup(std::nullopt));
    // Not in the archive, so a restore that went ahead would remove it and the comparison would
    // notice.
    f.write(QStringLiteral("notes/after.md"), "written after the backup");
    f.setMetadata(QStringLiteral("probe"), QStringLiteral("live"));
    const std::map<QString, QByteArray> before = f.files();
    // Acts as a writer in the middle of its work: while this pass is held, the restore has to wait
    // before it may replace anything.
    std::optional<RestorePause::Pass> writer(await(f.container->read(restorePauseProvider)->enter()));
    QCoro::Task<> restoring = f.centre()->restoreBackup(archive);
    // The stop comes before the writer lets go. In the other order the restore could get past its
    // wait and start to replace the library.
    f.container->read(restoreStopsProvider)->stopAll();
    writer.reset();
    try {
        await(std::move(restoring));
        // A stop is a StateError, which tells it apart from the ArgumentError of a refused
        // archive.
        ADD_FAILURE() << "restored";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), backuparchive::kRestoreStopped);
    }
    syncCenterTestExpectUntouched(f, before);
}

// A stop ends the extraction within its archive: the entries after it are never written.
TEST(SyncCenterTest, AStopEndsTheExtractionBetweenItsPieces)
{
    // Calls the extraction directly, without fixture or centre, so that it runs on this thread and
    // the stop falls at an exact point between two entries.
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("three.zip"));
    SyncCenterFixture::writeAbsolute(archive,
        buildZip({ { QStringLiteral("db/vellumix.sqlite"), SyncCenterFixture::validDatabaseBytes() },
            { QStringLiteral("notes/one.md"), "one" }, { QStringLiteral("notes/two.md"), "two" } }));
    const QString staging = dir.filePath(QStringLiteral("staging"));
    ASSERT_TRUE(QDir().mkpath(staging));
    std::atomic<bool> stop = false;
    backuparchive::ExtractOptions options;
    // The packed database has the current schema, so this limit lets it through and the stop alone
    // ends the extraction.
    options.maxSchemaVersion = AppDatabase::schemaVersion;
    // Only the address is passed, so the flag has to outlive the call.
    options.stop = &stop;
    // Raised by the report for the first entry, the database. The extraction looks at the flag
    // before the next entry, so one.md is never begun.
    options.progress = [&stop](int done, int) { stop = done == 1; };
    try {
        backuparchive::extractArchive(archive, staging, options);
        ADD_FAILURE() << "extracted";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), backuparchive::kRestoreStopped);
    }
    // What was written before the stop remains: extractArchive does not empty the staging folder
    // when it throws, so that falls to its caller.
    EXPECT_TRUE(QFile::exists(QDir(staging).filePath(QStringLiteral("db/vellumix.sqlite"))));
    EXPECT_FALSE(QFile::exists(QDir(staging).filePath(QStringLiteral("notes/one.md"))));
    EXPECT_FALSE(QFile::exists(QDir(staging).filePath(QStringLiteral("notes/two.md"))));
}

} // namespace
