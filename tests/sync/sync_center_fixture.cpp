/*
 * Builds a library on temporary storage for sync and restore tests, with a provider container
 * wired to a stubbed service, a settable clock and a fixed session. The constructor brings up the
 * container and its database, and the destructor takes them down in the opposite order of need:
 * container first, database last. In between, tests put rows and files in place through the
 * helpers, then compare snapshots of the tree and metadata values to see whether an operation
 * changed anything.
 */
#include "sync/sync_center_fixture.h"

#include "core/network/network_providers.h"
#include "core/providers/clock_provider.h"
#include "core/storage/app_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace kestrine::test {

// The initialiser copies `session` for the service, so the body may still move it into
// `fixedSession`.
SyncCenterFixture::SyncCenterFixture(std::optional<SessionSnapshot> session, std::vector<ProviderOverride> more)
    : service(std::make_unique<ServiceSession>(stub, storage.path(QStringLiteral("preferences.ini")), session))
{
    std::vector<ProviderOverride> overrides = service->overrides();
    overrides.insert(overrides.end(),
        { storage.override(), clockProvider.overrideWithValue(clock), fixedSession(std::move(session)) });
    overrides.insert(overrides.end(), more.begin(), more.end());
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    // Awaited so that the database has answered a query before the test body starts.
    await(db()->selectRaw(QStringLiteral("SELECT 1")));
}

SyncCenterFixture::~SyncCenterFixture()
{
    if (!container) {
        return; // a test that let the container go closes its database itself
    }
    // Taken before the reset: this pointer keeps the database alive once the container is gone, so
    // it can still be closed.
    const std::shared_ptr<AppDatabase> database = db();
    container.reset();
    await(database->close());
}

QString SyncCenterFixture::rootPath(const QString& relative) const
{
    const QString root = QDir(storage.documents()).filePath(QStringLiteral("kestrine"));
    return relative.isEmpty() ? root : QDir(root).filePath(relative);
}

// An empty `uuid` gets a fresh random one, so repeated calls queue tasks for distinct resources.
void SyncCenterFixture::addTask(
    const QString& status, const QString& uuid, const QString& type, const QString& op, qint64 owner)
{
    await(db()->executeRaw(QStringLiteral("INSERT INTO sync_queue (resource_type, resource_uuid, op_type, "
                                          "sync_status, owner_id) VALUES (?, ?, ?, ?, ?)"),
        { type, uuid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : uuid, op, status, owner },
        TableSet { QStringLiteral("sync_queue") }));
}

void SyncCenterFixture::setMetadata(const QString& key, const QString& value)
{
    await(db()->executeRaw(QStringLiteral("INSERT OR REPLACE INTO app_metadata (key, value) VALUES (?, ?)"),
        { key, value }, TableSet { QStringLiteral("app_metadata") }));
}

// A missing key gives a null string, which compares equal to an empty stored value.
QString SyncCenterFixture::metadata(const QString& key)
{
    const SqlResult rows
        = await(db()->selectRaw(QStringLiteral("SELECT value FROM app_metadata WHERE key = ?"), { key }));
    return rows.isEmpty() ? QString() : rows.value(0, 0).toText();
}

void SyncCenterFixture::seedLibrary()
{
    write(QStringLiteral("notes/a.md"), "# A\n\n笔记");
    // The length is explicit because the data starts with a zero byte, where a plain C string
    // would end.
    write(QStringLiteral("notes/a/att.bin"), QByteArray("\x00\x01\x02\xff", 4));
    write(QStringLiteral("images/pic.png"), QByteArray(70000, 'p'));
    write(QStringLiteral("top.txt"), "top");
}

void SyncCenterFixture::write(const QString& relative, const QByteArray& bytes) const
{
    writeAbsolute(rootPath(relative), bytes);
}

// A failed ASSERT leaves only this function; the calling test runs on.
void SyncCenterFixture::writeAbsolute(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

std::map<QString, QByteArray> SyncCenterFixture::files() const
{
    std::map<QString, QByteArray> out;
    const QDir root(rootPath());
    QDirIterator it(rootPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        // SQLite's side files (-wal, -shm, -journal) come and go with use, so they would make
        // equal libraries differ.
        if (relative.startsWith(QStringLiteral("db/vellumix.sqlite-"))) {
            continue;
        }
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Files under db/ count by presence only, so a comparison doesn't notice changed rows;
        // check those through `metadata`.
        out[relative] = relative.startsWith(QStringLiteral("db/")) ? QByteArray() : file.readAll();
    }
    return out;
}

QByteArray SyncCenterFixture::validDatabaseBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.sqlite"));
    {
        auto database = std::make_shared<AppDatabase>(path);
        // Leaving WAL mode folds the log into the main file, so that one file holds the whole
        // database.
        await(database->selectRaw(QStringLiteral("PRAGMA journal_mode = DELETE")));
        await(database->close());
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace kestrine::test
