// A restore counts what it writes as the volume allocates it before it writes anything: each file
// its blocks, each folder (named or passed through) its blocks, each of them an inode; the volume
// keeps its margins of both, and an archive of more files and folders, or deeper paths, than a
// library holds is refused. A refused restore leaves the library as it was and says why in Chinese.
#include "sync/sync_center_fixture.h"

#include "core/storage/backup_archive.h"
#include "core/storage/storage_providers.h"
#include "support/zip_builder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/mount.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

constexpr qint64 kRoomBlock = 4096;

using RoomEntries = std::vector<std::pair<QString, QByteArray>>;

RoomEntries roomLibrary(RoomEntries more = {})
{
    RoomEntries entries { { QStringLiteral("db/vellumix.sqlite"), SyncCenterFixture::validDatabaseBytes() } };
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

// `count` entries named by `name` of their number, each holding `bytes`.
RoomEntries roomMany(int count, const std::function<QString(int)>& name, const QByteArray& bytes = {})
{
    RoomEntries entries;
    for (int k = 0; k < count; ++k) {
        entries.push_back({ name(k), bytes });
    }
    return entries;
}

// A path `depth` folders deep below "deep/<k>".
QString roomDeep(int k, int depth)
{
    QString path = QStringLiteral("deep/%1").arg(k);
    for (int level = 0; level < depth; ++level) {
        path += QStringLiteral("/d");
    }
    return path + QStringLiteral("/x.md");
}

// The volume's figures, by bytes and inodes free.
VolumeFigures roomVolume(qint64 freeBytes, qint64 freeInodes = 0)
{
    VolumeFigures figures;
    figures.blockSize = kRoomBlock;
    figures.freeBlocks = freeBytes / kRoomBlock;
    figures.freeInodes = freeInodes;
    figures.countsInodes = freeInodes > 0;
    return figures;
}

QString roomRefusal(SyncCenterFixture& f, const QString& archive)
{
    try {
        await(f.centre()->restoreBackup(archive));
    } catch (const ArgumentError& error) {
        return error.message();
    }
    return QStringLiteral("<restored>");
}

} // namespace

// What is asked of the volume: the blocks of the files (rounded up to the volume's block size) and
// of their folders, and an inode for each, with kKeptFreeBytes and kKeptFreeInodes to spare. A
// volume that does not say is no refusal.
TEST(RestoreRoom, ARestoreNeedsTheBlocksAndInodesItTakesBeforeItWrites)
{
    const QByteArray database = SyncCenterFixture::validDatabaseBytes();
    const QByteArray bytes = buildZip({ { QStringLiteral("db/vellumix.sqlite"), database },
        { QStringLiteral("notes/a.md"), QByteArray(4 * 1024 * 1024 + 1, 'a') } });
    // The database's blocks, the note's 1 025, a block for each of the two folders.
    const qint64 blocks = (database.size() + kRoomBlock - 1) / kRoomBlock + 1025 + 2;
    const qint64 needed = (blocks + backuparchive::kKeptFreeBytes / kRoomBlock) * kRoomBlock;
    // Two files and two folders.
    const qint64 inodes = 4 + backuparchive::kKeptFreeInodes;
    struct Case {
        const char* name;
        std::optional<VolumeFigures> volume;
        bool restored;
    };
    const Case cases[] = {
        { "10 MB free", roomVolume(10'000'000), false },
        { "a block short", roomVolume(needed - kRoomBlock), false },
        { "just enough", roomVolume(needed), true },
        { "an inode short", roomVolume(needed, inodes - 1), false },
        { "just enough inodes", roomVolume(needed, inodes), true },
        { "the volume does not say", std::nullopt, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto asked = std::make_shared<QStringList>();
        SyncCenterFixture f(
            signedInSession(), { volumeSpaceProvider.overrideWithValue(VolumeSpace([c, asked](const QString& path) {
                asked->append(path);
                return c.volume;
            })) });
        f.seedLibrary();
        f.setMetadata(QStringLiteral("probe"), QStringLiteral("live"));
        const std::map<QString, QByteArray> before = f.files();
        const QString archive = f.storage.path(QStringLiteral("large.zip"));
        f.writeAbsolute(archive, bytes);
        if (c.restored) {
            await(f.centre()->restoreBackup(archive));
            EXPECT_EQ(f.files().at(QStringLiteral("notes/a.md")).size(), 4 * 1024 * 1024 + 1);
        } else {
            EXPECT_EQ(roomRefusal(f, archive), QStringLiteral("存储空间不足，无法恢复此备份"));
            EXPECT_EQ(f.files(), before);
            EXPECT_EQ(f.metadata(QStringLiteral("probe")), QStringLiteral("live"));
        }
        ASSERT_EQ(asked->size(), 1);
        EXPECT_TRUE(asked->front().startsWith(f.rootPath() + QLatin1Char('/'))) << asked->front().toStdString();
    }
}

// Archives that declare next to nothing and would fill a small volume with folders, tiny files and
// deep paths (each of them a block and an inode), or hold more than a library does, are refused
// before anything is written, on a volume of 96 MiB with 72 MiB and 8 000 inodes free.
TEST(RestoreRoom, HostileArchivesAreRefusedBeforeTheyFillASmallVolume)
{
    constexpr qint64 kMiB = 1024 * 1024;
    const QString noRoom = QStringLiteral("存储空间不足，无法恢复此备份");
    const QString tooLarge = QStringLiteral("备份文件过大，无法恢复");
    const QString tooDeep = QStringLiteral("备份文件包含过深或过长的路径：");
    struct Case {
        const char* name;
        RoomEntries entries;
        QString refusal;
        VolumeFigures volume = roomVolume(72 * kMiB, 8000);
    };
    const std::vector<Case> cases {
        { "many folders", roomLibrary(roomMany(3000, [](int k) { return QStringLiteral("f/%1/").arg(k); })), noRoom },
        { "many tiny files",
            roomLibrary(roomMany(
                3000, [](int k) { return QStringLiteral("t/%1").arg(k); }, "x")),
            noRoom },
        { "many files on a volume with few inodes",
            roomLibrary(roomMany(
                600, [](int k) { return QStringLiteral("t/%1").arg(k); }, "x")),
            noRoom, roomVolume(72 * kMiB, backuparchive::kKeptFreeInodes + 500) },
        { "deep paths",
            roomLibrary(roomMany(
                120, [](int k) { return roomDeep(k, 20); }, "x")),
            noRoom },
        { "a path deeper than a library's", roomLibrary({ { roomDeep(0, 40), "x" } }), tooDeep },
        { "a name longer than a library's", roomLibrary({ { QString(1100, u'n'), "x" } }), tooDeep },
        { "more files and folders than a library holds",
            roomLibrary(roomMany(8000, [](int k) { return roomDeep(k, 25); })), tooLarge,
            roomVolume(1024 * 1024 * kMiB, 100'000'000) },
        { "a library that fits",
            roomLibrary(roomMany(
                200, [](int k) { return QStringLiteral("notes/%1.md").arg(k); }, "n")),
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncCenterFixture f(signedInSession(), { volumeSpaceProvider.overrideWithValue(VolumeSpace([c](const QString&) {
            return std::optional(c.volume);
        })) });
        f.seedLibrary();
        f.setMetadata(QStringLiteral("probe"), QStringLiteral("live"));
        const std::map<QString, QByteArray> before = f.files();
        const QString archive = f.storage.path(QStringLiteral("hostile.zip"));
        f.writeAbsolute(archive, buildZip(c.entries));
        const QString answer = roomRefusal(f, archive);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(answer, QStringLiteral("<restored>"));
            EXPECT_EQ(f.files().size(), 201u);
            continue;
        }
        EXPECT_TRUE(answer.startsWith(c.refusal)) << answer.toStdString();
        EXPECT_EQ(f.files(), before);
        EXPECT_EQ(f.metadata(QStringLiteral("probe")), QStringLiteral("live"));
        EXPECT_EQ(QDir(f.rootPath()).entryList({ QStringLiteral(".restore*") }, QDir::AllEntries | QDir::Hidden),
            QStringList());
    }
}

namespace {

// A volume of its own, as small as asked: a tmpfs mounted on a temporary folder for the test's
// while and let go of (lazily, so nothing holds it back) when the test is done with it, pass or fail.
// None where the system lets this user mount nothing.
class RoomSmallVolume final {
public:
    RoomSmallVolume(qint64 bytes, qint64 inodes)
    {
        const QByteArray at = QFile::encodeName(_dir.path());
        const QByteArray options = QStringLiteral("size=%1,nr_inodes=%2").arg(bytes).arg(inodes).toLatin1();
        _mounted = _dir.isValid() && ::mount("tmpfs", at.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~RoomSmallVolume()
    {
        if (_mounted) {
            ::umount2(QFile::encodeName(_dir.path()).constData(), MNT_DETACH);
        }
    }
    RoomSmallVolume(const RoomSmallVolume&) = delete;
    RoomSmallVolume& operator=(const RoomSmallVolume&) = delete;

    bool mounted() const { return _mounted; }
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
    bool _mounted = false;
};

} // namespace

// The same on a real small volume, its figures the system's: a refusal writes nothing (the volume's
// free blocks and inodes are as they were), and what is restored leaves both margins free.
TEST(RestoreRoom, ARealSmallVolumeKeepsItsMargins)
{
    constexpr qint64 kMiB = 1024 * 1024;
    struct Case {
        const char* name;
        RoomEntries entries;
        qint64 inodes;
        bool extracted;
    };
    const Case cases[] = {
        { "many tiny files, few inodes",
            roomLibrary(roomMany(
                3000, [](int k) { return QStringLiteral("t/%1").arg(k); }, "x")),
            6000, false },
        { "many folders", roomLibrary(roomMany(9000, [](int k) { return QStringLiteral("f/%1/").arg(k); })), 100000,
            false },
        { "tiny files that fit",
            roomLibrary(roomMany(
                1000, [](int k) { return QStringLiteral("t/%1").arg(k); }, "x")),
            6000, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoomSmallVolume volume(96 * kMiB, c.inodes);
        if (!volume.mounted()) {
            GTEST_SKIP() << "this user cannot mount a small volume here; the figures' table covers the checks";
        }
        QTemporaryDir outside;
        const QString archive = outside.filePath(QStringLiteral("hostile.zip"));
        SyncCenterFixture::writeAbsolute(archive, buildZip(c.entries));
        const QString staging = volume.path() + QStringLiteral("/staging");
        ASSERT_TRUE(QDir().mkpath(staging));
        const std::optional<VolumeFigures> before = systemVolumeFigures(staging);
        ASSERT_TRUE(before && before->countsInodes);
        backuparchive::ExtractOptions options;
        options.maxSchemaVersion = AppDatabase::schemaVersion;
        try {
            backuparchive::extractArchive(archive, staging, options);
            EXPECT_TRUE(c.extracted);
        } catch (const ArgumentError& error) {
            EXPECT_FALSE(c.extracted);
            EXPECT_EQ(error.message(), QStringLiteral("存储空间不足，无法恢复此备份"));
        }
        const std::optional<VolumeFigures> after = systemVolumeFigures(staging);
        ASSERT_TRUE(after);
        if (c.extracted) {
            EXPECT_GE(after->freeBytes(), backuparchive::kKeptFreeBytes);
            EXPECT_GE(after->freeInodes, backuparchive::kKeptFreeInodes);
        } else {
            EXPECT_EQ(after->freeBlocks, before->freeBlocks);
            EXPECT_EQ(after->freeInodes, before->freeInodes);
            EXPECT_TRUE(QDir(staging).isEmpty());
        }
    }
}
