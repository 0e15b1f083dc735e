/*
 * Sets up a quick-capture store over a database and two folders under one temporary root, and
 * gives tests two ways in. Captures go through the store, while the readers fetch rows and files
 * directly, so a test sees what was written rather than the store's own account of it.
 * Asynchronous calls are awaited here, so each helper returns a finished result.
 */
#include "quickcapture/shoot_fixture.h"

#include "core/storage/durable_file.h"

#include <QDir>

namespace kestrine::test {

ShootStoreTest::ShootStoreTest()
    : db(std::make_shared<AppDatabase>(storage.path(QStringLiteral("db/vellumix.sqlite"))))
    , notesFolder(storage.path(QStringLiteral("notes")))
    , shootFolder(storage.path(QStringLiteral("images/shoot")))
{
    // All members, the clock and gate included, are initialised before this body runs, so the
    // store can share them with the test.
    store = std::make_shared<ShootStore>(
        db, LocalNoteFileStore(notesFolder), shootFolder, std::make_shared<KeyedAsyncLock>(), clock, gate);
}

ShootStoreTest::~ShootStoreTest()
{
    // The fixture lets go of its store before closing the database the store works on.
    store.reset();
    await(db->close());
}

QDateTime ShootStoreTest::at(int month, int day, int hour, int minute, int second, int ms)
{
    // The year is fixed and the time is local: at(3, 5, 8, 0) is 8:00 on 2026-03-05.
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second, ms));
}

ShootResult ShootStoreTest::capture(
    ShootMode mode, const QDateTime& time, std::optional<QString> place, ShootStyle style, const QByteArray& bytes)
{
    return await(store->captureImage(std::move(place), bytes, mode, time, style, QStringLiteral("-1")));
}

ShootResult ShootStoreTest::captureAs(
    std::optional<QString> userId, ShootMode mode, const QDateTime& time, const QByteArray& bytes)
{
    return await(store->captureImage(std::nullopt, bytes, mode, time, ShootStyle::factual, std::move(userId)));
}

std::vector<Article> ShootStoreTest::articles() const
{
    return await(db->select<ArticlesTable>({ .orderBy = { ArticlesTable::id.asc() } }));
}

std::vector<Attachment> ShootStoreTest::attachments() const
{
    return await(db->select<AttachmentsTable>({ .orderBy = { AttachmentsTable::id.asc() } }));
}

std::optional<QString> ShootStoreTest::noteText(const QString& docId) const
{
    return await(LocalNoteFileStore(notesFolder).read(docId));
}

std::optional<QByteArray> ShootStoreTest::indexBytes() const
{
    return readFileIfPresent(QDir(shootFolder).filePath(QStringLiteral("index.json")));
}

std::optional<QByteArray> ShootStoreTest::metaBytes(const QString& docId) const
{
    return readFileIfPresent(QDir(shootFolder).filePath(docId + QStringLiteral(".json")));
}

QStringList ShootStoreTest::noteFiles() const
{
    return QDir(notesFolder).entryList({ QStringLiteral("*.md") }, QDir::Files);
}

} // namespace kestrine::test
