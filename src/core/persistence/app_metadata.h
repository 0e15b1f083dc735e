#pragma once

#include "core/storage/store_names.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

class Executor;

// The `app_metadata` table through its declared keys (core/storage/stores.h): nothing else in the
// code reads or writes the table, so a value cannot be kept under a name the stores table does not
// list. `db` is the database or a transaction's executor.
namespace appmetadata {

// The value under `key`, none when there is none.
QCoro::Task<std::optional<QString>> read(Executor& db, MetadataKey key);
// Keeps `value` under `key` in place of what was there, stamped `updatedAt` when given (else the
// time it was first written stays, or the database's now for a new key).
QCoro::Task<> write(Executor& db, MetadataKey key, QString value, std::optional<QDateTime> updatedAt = {});
// Keeps `value` under `key` unless the key holds one already (the first of two writers wins).
QCoro::Task<> writeIfAbsent(Executor& db, MetadataKey key, QString value);
QCoro::Task<> remove(Executor& db, MetadataKey key);

} // namespace appmetadata

} // namespace kestrine
