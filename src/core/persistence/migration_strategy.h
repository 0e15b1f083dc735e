#pragma once

#include <QString>

#include <optional>

namespace kestrine {

class Connection;

// What an upgrade needs to know from outside the file, read when the file is opened.
struct MigrationInputs {
    // The account whose session this device keeps (none: only the device's anonymous token, or
    // nothing): the queued changes of an older file that name no account become its.
    std::optional<qint64> storedAccount;
};

// What runs when the database file opens: the create step of a new file, the numbered upgrade
// steps of an older one, and the statements of every open. Each upgrade step is guarded so that it
// can run again on a partly upgraded file; the stored version is raised only after everything
// succeeded. Runs on the worker's connection.
class MigrationStrategy final {
public:
    static constexpr int kSchemaVersion = 26;

    static const MigrationStrategy& instance();

    // A new file (stored version 0): every schema entity in order.
    void onCreate(Connection& connection) const;
    // Steps from + 1 .. 26; a stored version of 26 or above runs none. `to` is always 26.
    void onUpgrade(Connection& connection, int from, int to, const MigrationInputs& inputs = {}) const;
    // Every open, after create or upgrade.
    void beforeOpen(Connection& connection) const;

    // The whole open sequence: version check, create or upgrade (in one transaction), the
    // before-open statements, then the new version.
    void open(Connection& connection, const MigrationInputs& inputs = {}) const;

    // Whether `table` has `column`, by exact (case-sensitive) name.
    static bool columnExists(Connection& connection, const QString& table, const QString& column);
};

} // namespace kestrine
