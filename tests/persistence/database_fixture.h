#pragma once

#include "core/async/completion.h"
#include "core/persistence/app_database.h"
#include "support/test_environment.h"
#include "support/wait.h"

#include <QStringList>

#include <map>

namespace kestrine::test {

// Direct SQLite access to a database file, beside the layer under test: builds old-version files
// from SQL and inspects files after the layer has closed them.
class RawFile final {
public:
    explicit RawFile(QString path)
        : _path(std::move(path))
    {
    }
    // Runs one or more statements; fails the test on an error.
    void exec(const QString& sql) const;
    // Every row of a select, each value as text ("NULL" for NULL).
    std::vector<QStringList> rows(const QString& sql) const;
    QString scalar(const QString& sql) const;
    int userVersion() const { return scalar(QStringLiteral("PRAGMA user_version")).toInt(); }

private:
    QString _path;
};

// The schema of a file: sqlite_master (type, name, table, SQL) and the columns of every table.
std::map<QString, QStringList> schemaSnapshot(const RawFile& file);

// The CREATE statements of the schema as it stood at `version` (2..25): the tables that existed then,
// without the columns later steps added; at version 20 local_vocabularies still has document_id,
// start_offset and end_offset.
QString legacySchema(int version);

// A database file in a temporary storage root.
struct DatabaseFixture {
    TemporaryStorage storage;
    QString path = storage.path(QStringLiteral("db/vellumix.sqlite"));
    RawFile raw { path };

    std::unique_ptr<AppDatabase> open() const { return std::make_unique<AppDatabase>(path); }
};

// A point a coroutine can wait at until the test lets it go on.
class Latch final {
public:
    Completion<> wait() const { return _released; }
    bool isWaiting() const { return _released.hasWaiters(); }
    void release() { _released.complete(); }

private:
    Completion<> _released;
};

} // namespace kestrine::test
