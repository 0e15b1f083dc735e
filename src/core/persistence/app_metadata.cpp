/*
 * Turns metadata calls into single-row statements on a key-value table, run through whichever
 * executor the caller passes, so they can take part in an open transaction.
 */
#include "core/persistence/app_metadata.h"

#include "core/persistence/executor.h"
#include "core/persistence/tables/app_tables.h"

namespace kestrine::appmetadata {

QCoro::Task<std::optional<QString>> read(Executor& db, MetadataKey key)
{
    Query query { .where = AppMetadataTable::key == key.text() };
    auto reading = db.selectFirst<AppMetadataTable>(std::move(query));
    const std::optional<AppMetadataData> row = co_await std::move(reading);
    if (!row) {
        co_return std::nullopt;
    }
    // A stored empty text comes back as a value, so it stays distinct from a missing key.
    co_return row->value;
}

QCoro::Task<> write(Executor& db, MetadataKey key, QString value, std::optional<QDateTime> updatedAt)
{
    AppMetadataCompanion record = AppMetadataCompanion::insert({ .key = key.text(), .value = std::move(value) });
    // Without a time the field stays unset in the record.
    if (updatedAt) {
        record.updatedAt = *updatedAt;
    }
    auto writing = db.insertOnConflictUpdate(std::move(record));
    co_await std::move(writing);
}

QCoro::Task<> writeIfAbsent(Executor& db, MetadataKey key, QString value)
{
    // The check for the key and the insert are one statement, so no other write can come between
    // them.
    auto writing = db.insert(
        AppMetadataCompanion::insert({ .key = key.text(), .value = std::move(value) }), InsertMode::InsertOrIgnore);
    co_await std::move(writing);
}

QCoro::Task<> remove(Executor& db, MetadataKey key)
{
    auto removing = db.deleteWhere<AppMetadataTable>(AppMetadataTable::key == key.text());
    co_await std::move(removing);
}

} // namespace kestrine::appmetadata
