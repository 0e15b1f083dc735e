#pragma once

#include "core/persistence/record_support.h"
#include "core/persistence/sql_result.h"

#include <QHash>

#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrine {

// One prepared statement; while a row is current it is also the source the records read from.
// Used only on the worker thread that owns its connection.
class Statement final : public ValueSource {
public:
    Statement(sqlite3* db, sqlite3_stmt* statement)
        : _db(db)
        , _statement(statement)
    {
    }
    ~Statement() override;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the arguments to ?1..?n. Text and bytes are bound without copying: the arguments must
    // outlive the statement's use.
    void bind(const SqlArgs& args);
    void bind(const SqlValue* values, int count);
    // Binds, in order, the cells whose bit is set in `present`.
    void bindPresent(const SqlValue* cells, int width, quint64 present);
    // Steps once: true when a row is current, false when done. Throws SqliteError.
    bool step();
    // Ready for the next use: reset, bindings cleared.
    void reset();

    int columnCount() const;
    QString columnName(int index) const;
    SqlValue value(int index) const;

    bool isNull(int index) const override;
    qint64 int64(int index) const override;
    double real(int index) const override;
    QString text(int index) const override;
    QByteArray blob(int index) const override;

private:
    friend class Connection;
    void bindOne(int parameter, const SqlValue& value);
    sqlite3* _db;
    sqlite3_stmt* _statement;
    bool _inUse = false;
    // The text each column read last in this run (see text()).
    mutable std::vector<QString> _lastTexts;
};

// The one SQLite connection of a database file, owned by the worker thread. It keeps prepared
// statements by SQL text, so a statement run again is not prepared again.
class Connection final {
public:
    explicit Connection(QString path)
        : _path(std::move(path))
    {
    }
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& path() const { return _path; }
    bool isOpen() const { return _db != nullptr; }
    // Opens the file, creating it when missing.
    void open();
    void close();

    // A statement in use until the lease ends, which resets it.
    class Lease final {
    public:
        Lease(Connection* owner, Statement* statement, bool owned)
            : _owner(owner)
            , _statement(statement)
            , _owned(owned)
        {
        }
        Lease(Lease&& other) noexcept
            : _owner(other._owner)
            , _statement(std::exchange(other._statement, nullptr))
            , _owned(other._owned)
        {
        }
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        Statement* operator->() const { return _statement; }
        Statement& operator*() const { return *_statement; }

    private:
        Connection* _owner;
        Statement* _statement;
        bool _owned;
    };
    // Exactly one statement; throws SqliteError on a syntax error.
    Lease prepare(const QString& sql);

    // Runs a statement to its end, ignoring any rows.
    void execute(const QString& sql, const SqlArgs& args = {});
    // Runs a select and returns all its rows.
    SqlResult query(const QString& sql, const SqlArgs& args = {});

    int changes() const;
    qint64 lastInsertRowid() const;
    bool inTransaction() const;
    int userVersion();
    void setUserVersion(int version);

    // The error of the last failed call as SqliteError.
    [[noreturn]] void throwError(int code) const;

private:
    void release(Statement* statement, bool owned);

    QString _path;
    sqlite3* _db = nullptr;
    QHash<QString, Statement*> _cache;
};

} // namespace kestrine
