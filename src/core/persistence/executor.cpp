/*
 * Builds the SQL for typed table operations and runs statements on a connection. The Executor
 * methods wrap their text and arguments in a function that run() sends to the worker, while the
 * helpers in `detail` execute there. The builders share a `present` mask in which bit i stands for
 * cell i; placeholders and arguments both follow ascending bit order, which keeps them aligned.
 * Row counts of past selects are shared by all connections under a mutex.
 */
#include "core/persistence/executor.h"

#include "core/errors/app_failure.h"
#include "core/persistence/connection.h"

#include <QHash>

#include <mutex>
#include <numeric>

namespace kestrine {

QCoro::Task<SqlResult> Executor::selectRaw(QString sql, SqlArgs args)
{
    // The lambda owns the text and arguments because it runs later on another thread. Spelling out
    // the std::function type lets run() deduce its result type, which it could not do from a bare
    // lambda.
    std::function<SqlResult(Connection&)> work
        = [sql = std::move(sql), args = std::move(args)](Connection& c) { return c.query(sql, args); };
    co_return co_await run(std::move(work));
}

QCoro::Task<int> Executor::executeRaw(QString sql, SqlArgs args, TableSet updates)
{
    std::function<int(Connection&)> work = [sql = std::move(sql), args = std::move(args)](
                                               Connection& c) { return detail::executeChanges(c, sql, args); };
    co_return co_await run(std::move(work), std::move(updates));
}

QCoro::Task<> Executor::closeTransaction(std::exception_ptr)
{
    // Only an executor that beginTransaction handed out is ever closed.
    throw StateError(QStringLiteral("事务已结束"));
    // Never reached, but it makes this function a coroutine, so the error above arrives when the
    // task is awaited.
    co_return;
}

QCoro::Task<SqlResult> Executor::selectJoin(JoinQuery query)
{
    SqlArgs args;
    // Built in its own statement because sql() fills `args`; inside the call below, `args` could
    // be moved away first.
    QString sql = query.sql(args);
    co_return co_await selectRaw(std::move(sql), std::move(args));
}

namespace detail {

namespace {

// Writes `pattern` once for each set bit, with the quoted column name in place of %c. With cells
// a, b, c and present = 5 (bits 0 and 2), the pattern "%c = ?" gives assignments for a and c,
// separated by a comma.
QString quotedList(const TableInfo& table, quint64 present, const QString& pattern)
{
    QStringList parts;
    for (int i = 0; i < table.cellCount(); ++i) {
        if (present & (quint64(1) << i)) {
            const QString name = quoteIdentifier(table.cellName(i));
            // replace() changes the string it is called on, hence the copy, and it substitutes all
            // occurrences: the upsert pattern names its column twice.
            parts << QString(pattern).replace(QStringLiteral("%c"), name);
        }
    }
    return parts.join(QStringLiteral(", "));
}

// How many rows each select gave the last time it ran in this process, on any connection. Watched
// queries run again after every write, and a database opened again (a restore) runs the same ones.
// Making room for the rows at once matters beyond the copies saved: memory a worker thread took in
// doubling steps and the caller freed goes back to the kernel and is faulted in again next time.
class RowCounts final {
public:
    int expected(const QString& sql)
    {
        const std::lock_guard lock(_mutex);
        return _counts.value(sql);
    }
    void remember(const QString& sql, int rows)
    {
        const std::lock_guard lock(_mutex);
        // A new text arriving when 512 are stored empties the whole table, while a known text just
        // updates its count. Forgetting costs only the size hint, since an unknown text reads as
        // 0.
        if (_counts.size() >= kMaxRemembered && !_counts.contains(sql)) {
            _counts.clear();
        }
        _counts.insert(sql, rows);
    }

private:
    static constexpr qsizetype kMaxRemembered = 512;
    std::mutex _mutex;
    QHash<QString, int> _counts;
};

RowCounts& rowCounts()
{
    // Never destroyed: a worker may still finish a select while the process ends.
    static auto* counts = new RowCounts;
    return *counts;
}

} // namespace

void forEachRow(Connection& connection, const QString& sql, const SqlArgs& args,
    const std::function<void(int)>& expectRows, const std::function<void(const ValueSource&)>& onRow)
{
    Connection::Lease statement = connection.prepare(sql);
    statement->bind(args);
    expectRows(rowCounts().expected(sql));
    int rows = 0;
    while (statement->step()) {
        onRow(*statement);
        ++rows;
    }
    // Reached only when the select ran to its end; if a step or `onRow` throws, the earlier count
    // stays.
    rowCounts().remember(sql, rows);
}

const int* identityIndices()
{
    static const auto indices = [] {
        std::array<int, kMaxCells> values {};
        std::iota(values.begin(), values.end(), 0);
        return values;
    }();
    return indices.data();
}

QString selectSql(const TableInfo& table, const Query& query, SqlArgs& args)
{
    return QStringLiteral("SELECT ") + table.selectList() + QStringLiteral(" FROM ") + quoteIdentifier(table.name())
        + queryTail(query, args);
}

QString insertSql(const TableInfo& table, quint64 present, InsertMode mode)
{
    const QString verb = mode == InsertMode::InsertOrIgnore ? QStringLiteral("INSERT OR IGNORE INTO ")
                                                            : QStringLiteral("INSERT INTO ");
    // SQLite has no form with an empty column list, so a record without present fields needs this
    // one.
    if (present == 0) {
        return verb + quoteIdentifier(table.name()) + QStringLiteral(" DEFAULT VALUES");
    }
    return verb + quoteIdentifier(table.name()) + QStringLiteral(" (")
        + quotedList(table, present, QStringLiteral("%c")) + QStringLiteral(") VALUES (")
        + quotedList(table, present, QStringLiteral("?")) + QLatin1Char(')');
}

QString upsertSql(const TableInfo& table, quint64 present)
{
    QStringList keys;
    for (const auto& key : table.primaryKey()) {
        keys << quoteIdentifier(key);
    }
    QString sql = insertSql(table, present, InsertMode::Insert) + QStringLiteral(" ON CONFLICT(")
        + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (present == 0) {
        return sql + QStringLiteral(" DO NOTHING");
    }
    // "excluded" is SQLite's name for the row that could not be inserted. Only present columns are
    // assigned, so the others keep their stored values.
    return sql + QStringLiteral(" DO UPDATE SET ") + quotedList(table, present, QStringLiteral("%c = \"excluded\".%c"));
}

QString updateSql(const TableInfo& table, quint64 present, const Expr& where)
{
    // The SET placeholders come before those of `where`, so the caller must append the condition's
    // arguments after the cell values, as Executor::update does.
    return QStringLiteral("UPDATE ") + quoteIdentifier(table.name()) + QStringLiteral(" SET ")
        + quotedList(table, present, QStringLiteral("%c = ?")) + QStringLiteral(" WHERE ") + where.sql;
}

QString deleteSql(const TableInfo& table, const Expr& where)
{
    return QStringLiteral("DELETE FROM ") + quoteIdentifier(table.name()) + QStringLiteral(" WHERE ") + where.sql;
}

// Walks the bits in the same order as quotedList, so value n belongs to placeholder n. The chosen
// cells are left moved-from.
SqlArgs presentArgs(SqlValue* cells, int count, quint64 present)
{
    SqlArgs args;
    args.reserve(size_t(std::popcount(present)));
    for (int i = 0; i < count; ++i) {
        if (present & (quint64(1) << i)) {
            args.push_back(std::move(cells[i]));
        }
    }
    return args;
}

qint64 executeInsert(Connection& connection, const QString& sql, const SqlArgs& args)
{
    connection.execute(sql, args);
    // Read within the same job as the insert, so no other request on this connection can come
    // between them.
    return connection.lastInsertRowid();
}

int executeChanges(Connection& connection, const QString& sql, const SqlArgs& args)
{
    connection.execute(sql, args);
    return connection.changes();
}

void runInsertBatch(
    Connection& connection, const TableInfo& table, size_t count, const BindRow& bindRow, InsertMode mode)
{
    static const QString begin = QStringLiteral("SAVEPOINT kestrine_batch");
    static const QString release = QStringLiteral("RELEASE kestrine_batch");
    static const QString rollback = QStringLiteral("ROLLBACK TO kestrine_batch");
    // A savepoint works both on its own and within an open transaction. It stands outside the try
    // because a failure here leaves nothing to roll back.
    connection.execute(begin);
    try {
        // Outlives every statement below, which binds its texts and bytes without copying.
        SqlValue cells[kMaxCells];
        const int width = table.cellCount();
        // Overwrites the shared `cells`, so it may run only once the statement has finished with
        // the previous record.
        const auto bindValid = [&](size_t row) {
            const quint64 present = bindRow(row, cells);
            throwIfInvalid(table, cells, present, true);
            return present;
        };
        size_t row = 0;
        quint64 present = count > 0 ? bindValid(0) : 0;
        while (row < count) {
            // Rows keep their order and only neighbours with equal masks share a statement: masks
            // 7, 7, 3, 7 lead to three prepares, for rows 0 and 1, row 2, and row 3.
            const quint64 shared = present;
            Connection::Lease statement = connection.prepare(insertSql(table, shared, mode));
            while (row < count && present == shared) {
                statement->bindPresent(cells, width, present);
                while (statement->step()) { }
                statement->reset();
                // The next record is bound only after step and reset, because the statement refers
                // to the texts in `cells` without copying them.
                if (++row < count) {
                    present = bindValid(row);
                }
            }
        }
    } catch (...) {
        connection.execute(rollback);
        // ROLLBACK TO undoes the writes but leaves the savepoint open; the release removes it.
        connection.execute(release);
        throw;
    }
    connection.execute(release);
}

} // namespace detail
} // namespace kestrine
