#pragma once

#include "core/persistence/join_query.h"
#include "core/persistence/table_description.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <type_traits>

namespace kestrine {

class Connection;
class Executor;

enum class InsertMode { Insert, InsertOrIgnore };

namespace detail {

// Runs a select and hands each row to `onRow`, on the worker. First `expectRows` hears how many rows
// the same select gave the last time it ran in this process (0 the first time).
void forEachRow(Connection& connection, const QString& sql, const SqlArgs& args,
    const std::function<void(int)>& expectRows, const std::function<void(const ValueSource&)>& onRow);
// {0, 1, 2, ...}: a typed select reads the columns in declaration order.
const int* identityIndices();

QString selectSql(const TableInfo& table, const Query& query, SqlArgs& args);
QString insertSql(const TableInfo& table, quint64 present, InsertMode mode);
QString upsertSql(const TableInfo& table, quint64 present);
QString updateSql(const TableInfo& table, quint64 present, const Expr& where);
QString deleteSql(const TableInfo& table, const Expr& where);
// The present cells in order, moved out of `cells`.
SqlArgs presentArgs(SqlValue* cells, int count, quint64 present);
qint64 executeInsert(Connection& connection, const QString& sql, const SqlArgs& args);
// The tables a typed write changes. (Built outside the co_await expression: GCC 12 miscompiles a
// braced list there.)
inline TableSet writesTo(const TableInfo& table)
{
    return TableSet { table.name() };
}
int executeChanges(Connection& connection, const QString& sql, const SqlArgs& args);

template <class T>
std::vector<typename T::RowType> readRows(Connection& connection, const QString& sql, const SqlArgs& args)
{
    // Each record is read in its place in the result; a select that ran before finds the room for its
    // rows made at once.
    std::vector<typename T::RowType> rows;
    forEachRow(
        connection, sql, args, [&rows](int expected) { rows.reserve(size_t(expected)); },
        [&rows](const ValueSource& source) { T::read(source, identityIndices(), rows.emplace_back()); });
    if (rows.capacity() > 2 * rows.size()) {
        rows.shrink_to_fit(); // far fewer rows than last time: the result does not keep the room
    }
    return rows;
}

// A write ready to run: its statement and arguments.
struct PreparedWrite {
    QString sql;
    SqlArgs args;
    quint64 present = 0;
};

template <class C> PreparedWrite prepareWrite(const C& record, bool inserting)
{
    const TableInfo& table = C::TableType::info();
    SqlValue cells[kMaxCells];
    const quint64 present = record.bindTo(cells);
    throwIfInvalid(table, cells, present, inserting);
    return { {}, presentArgs(cells, table.cellCount(), present), present };
}

// Commits the scope when `error` is null, else rolls it back; a failed commit is rolled back and throws.
QCoro::Task<> finishTransaction(std::shared_ptr<Executor> scope, std::exception_ptr error);

// Binds insert record `row` into `cells` (column order, `rowid` last) and returns its present fields
// (bit i for cell i).
using BindRow = std::function<quint64(size_t row, SqlValue* cells)>;
// Inserts `count` records of one table in one savepoint, so they are written whole or not at all:
// a record that may not be inserted throws InvalidDataError and rolls back the records before it.
// Each record is bound once, straight from where it lies, into one small array of cells;
// consecutive records with the same present fields share one statement.
void runInsertBatch(
    Connection& connection, const TableInfo& table, size_t count, const BindRow& bindRow, InsertMode mode);

} // namespace detail

// Runs statements: the database itself, or an open transaction of it. Repositories take an
// Executor&, so the same code runs inside and outside a transaction. Every operation is a coroutine
// on the UI thread; the statements run on the database's worker.
//
// Inside a transaction, use the executor the transaction hands out: a request made on the database
// itself waits until the transaction has ended.
class Executor {
public:
    virtual ~Executor() = default;

    // A raw select with `?` arguments.
    QCoro::Task<SqlResult> selectRaw(QString sql, SqlArgs args = {});
    // A raw statement with `?` arguments; `updates` names the tables it changes, so that watched
    // queries over them run again. Returns the number of rows changed.
    QCoro::Task<int> executeRaw(QString sql, SqlArgs args = {}, TableSet updates = {});
    // A select over joined tables (see JoinQuery).
    QCoro::Task<SqlResult> selectJoin(JoinQuery query);

    // Rows of table T.
    template <class T> QCoro::Task<std::vector<typename T::RowType>> select(Query query = {})
    {
        SqlArgs args;
        QString sql = detail::selectSql(T::info(), query, args);
        std::function<std::vector<typename T::RowType>(Connection&)> work =
            [sql = std::move(sql), args = std::move(args)](Connection& c) { return detail::readRows<T>(c, sql, args); };
        co_return co_await run(std::move(work));
    }

    // The first row of the query, if any.
    template <class T> QCoro::Task<std::optional<typename T::RowType>> selectFirst(Query query = {})
    {
        query.limit = 1;
        auto rows = co_await select<T>(std::move(query));
        if (rows.empty()) {
            co_return std::nullopt;
        }
        co_return std::move(rows.front());
    }

    // Inserts the present fields of `record` (absent ones take their SQL defaults); returns the row id.
    // Throws InvalidDataError before any SQL when the record may not be written.
    template <class C> QCoro::Task<qint64> insert(C record, InsertMode mode = InsertMode::Insert)
    {
        using T = typename C::TableType;
        detail::PreparedWrite write = detail::prepareWrite(record, true);
        write.sql = detail::insertSql(T::info(), write.present, mode);
        std::function<qint64(Connection&)> work
            = [write = std::move(write)](Connection& c) { return detail::executeInsert(c, write.sql, write.args); };
        co_return co_await run(std::move(work), detail::writesTo(T::info()));
    }

    // Inserts every record in one request and one savepoint. When a record may not be written,
    // throws InvalidDataError and writes none of them.
    template <class C> QCoro::Task<> insertAll(std::vector<C> records, InsertMode mode = InsertMode::Insert)
    {
        using T = typename C::TableType;
        if (records.empty()) {
            co_return;
        }
        auto rows = std::make_shared<const std::vector<C>>(std::move(records));
        std::function<void(Connection&)> work = [rows, mode](Connection& c) {
            const detail::BindRow bindRow = [&rows](size_t row, SqlValue* cells) { return (*rows)[row].bindTo(cells); };
            detail::runInsertBatch(c, T::info(), rows->size(), bindRow, mode);
        };
        co_await run(std::move(work), detail::writesTo(T::info()));
    }

    // Inserts the record, or, when a row with the same primary key exists, sets the record's present
    // fields on it; fields the record leaves absent keep their stored values.
    template <class C> QCoro::Task<> insertOnConflictUpdate(C record)
    {
        using T = typename C::TableType;
        detail::PreparedWrite write = detail::prepareWrite(record, true);
        write.sql = detail::upsertSql(T::info(), write.present);
        std::function<void(Connection&)> work
            = [write = std::move(write)](Connection& c) { detail::executeInsert(c, write.sql, write.args); };
        co_await run(std::move(work), detail::writesTo(T::info()));
    }

    // Sets the present fields of `changes` on the rows matching `where`; returns how many changed.
    // A record with no present field runs nothing and reports 0.
    template <class C> QCoro::Task<int> update(C changes, Expr where)
    {
        using T = typename C::TableType;
        detail::PreparedWrite write = detail::prepareWrite(changes, false);
        if (write.present == 0) {
            co_return 0;
        }
        write.sql = detail::updateSql(T::info(), write.present, where);
        write.args.insert(write.args.end(), where.args.begin(), where.args.end());
        std::function<int(Connection&)> work
            = [write = std::move(write)](Connection& c) { return detail::executeChanges(c, write.sql, write.args); };
        co_return co_await run(std::move(work), detail::writesTo(T::info()));
    }

    // Deletes the rows of T matching `where`; returns how many.
    template <class T> QCoro::Task<int> deleteWhere(Expr where)
    {
        QString sql = detail::deleteSql(T::info(), where);
        std::function<int(Connection&)> work = [sql = std::move(sql), args = std::move(where.args)](
                                                   Connection& c) { return detail::executeChanges(c, sql, args); };
        co_return co_await run(std::move(work), detail::writesTo(T::info()));
    }

    // Runs `body` in a transaction and returns its result. `body` gets the transaction's executor
    // and returns a QCoro::Task; it may await other work (files) in between its statements, while
    // other callers of the database wait. When `body` throws, everything it wrote is rolled back and
    // the exception passes on; otherwise the transaction commits, and watched queries over the
    // tables it wrote run again. Called on a transaction's executor, it opens a nested one (a
    // savepoint) whose rollback leaves the outer transaction going.
    //
    // Build a capturing `body` lambda in its own statement, not inside the co_await expression:
    // GCC 12 destroys a capturing lambda (or the result of ?: ) written inside a co_await
    // expression twice.
    template <class F> auto transaction(F body) -> std::invoke_result_t<F&, Executor&>;

    // Runs `work` on the worker's connection as one request. `writes` names the tables it changes.
    template <class R> QCoro::Task<R> run(std::function<R(Connection&)> work, TableSet writes = {})
    {
        if constexpr (std::is_void_v<R>) {
            co_await submit(std::move(work), std::move(writes));
        } else {
            std::optional<R> result;
            std::function<void(Connection&)> store = [&result, &work](Connection& c) { result.emplace(work(c)); };
            co_await submit(std::move(store), std::move(writes));
            co_return std::move(*result);
        }
    }

protected:
    friend class CheckedExecutor;
    friend QCoro::Task<> detail::finishTransaction(std::shared_ptr<Executor> scope, std::exception_ptr error);
    // Queues `work` after the requests before it and resumes when it has run (rethrowing its error).
    virtual QCoro::Task<> submit(std::function<void(Connection&)> work, TableSet writes) = 0;
    // Opens a transaction (or a savepoint in one) and returns its executor.
    virtual QCoro::Task<std::shared_ptr<Executor>> beginTransaction() = 0;
    // On the executor that beginTransaction handed out: commits (no error) or rolls back.
    virtual QCoro::Task<> closeTransaction(std::exception_ptr error);
};

template <class F> auto Executor::transaction(F body) -> std::invoke_result_t<F&, Executor&>
{
    using R = typename std::invoke_result_t<F&, Executor&>::value_type;
    std::shared_ptr<Executor> scope = co_await beginTransaction();
    std::exception_ptr error;
    if constexpr (std::is_void_v<R>) {
        try {
            co_await body(*scope);
        } catch (...) {
            error = std::current_exception();
        }
        co_await detail::finishTransaction(scope, error);
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        std::optional<R> result;
        try {
            result.emplace(co_await body(*scope));
        } catch (...) {
            error = std::current_exception();
        }
        co_await detail::finishTransaction(scope, error);
        if (error) {
            std::rethrow_exception(error);
        }
        co_return std::move(*result);
    }
}

} // namespace kestrine
