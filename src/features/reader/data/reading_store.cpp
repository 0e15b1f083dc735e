/*
 * Restores and saves one owner's character offset per document in the local database. Both paths
 * load the document first, because the offset is clamped to its current content. Saving reads and
 * writes within one transaction; restoring uses none.
 */
#include "features/reader/data/reading_store.h"

#include "core/async/clock.h"
#include "core/persistence/app_database.h"
#include "core/persistence/local_access.h"

#include <algorithm>

namespace kestrine {

namespace {

qint64 clampOffset(qint64 offset, const QString& content)
{
    // The content's length is itself a valid offset, the end of the text: with 100 units, 250
    // becomes 100 and -5 becomes 0.
    return std::clamp<qint64>(offset, 0, content.size());
}

QCoro::Task<> saveIn(Executor& tx, qint64 ownerId, QString documentId, qint64 offset, QDateTime now)
{
    const LocalAccess access(tx, ownerId);
    // Read through the transaction, so the clamp and the write below work on the same state of the
    // database.
    const Document document = co_await access.document(documentId);
    auto record = ReadingProgressEntriesCompanion::insert({ .documentId = documentId, .ownerId = ownerId },
        { .characterOffset = clampOffset(offset, document.content),
            .lastReadAt = now,
            .syncStatus = QStringLiteral("dirty") });
    co_await tx.insertOnConflictUpdate(std::move(record));
}

} // namespace

ReadingStore::ReadingStore(std::shared_ptr<AppDatabase> database, qint64 ownerId, std::shared_ptr<Clock> clock)
    : _database(std::move(database))
    , _ownerId(ownerId)
    , _clock(std::move(clock))
{
}

QCoro::Task<qint64> ReadingStore::restore(QString documentId)
{
    const LocalAccess access(*_database, _ownerId);
    const Document document = co_await access.document(documentId);
    Query query { .where
        = ReadingProgressEntriesTable::documentId == documentId && ReadingProgressEntriesTable::ownerId == _ownerId };
    const auto entry = co_await _database->selectFirst<ReadingProgressEntriesTable>(std::move(query));
    co_return clampOffset(entry ? entry->characterOffset : 0, document.content);
}

QCoro::Task<> ReadingStore::save(QString documentId, qint64 offset)
{
    const QDateTime now = _clock->now();
    const qint64 owner = _ownerId;
    // Captures values rather than the store, and saveIn takes them by value, so the returned task
    // does not depend on this lambda's captures.
    auto body = [owner, documentId, offset, now](
                    Executor& tx) -> QCoro::Task<> { return saveIn(tx, owner, documentId, offset, now); };
    co_await _database->transaction(body);
}

} // namespace kestrine
