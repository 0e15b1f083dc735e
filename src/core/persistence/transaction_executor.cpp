/*
 * Runs statements inside an open transaction and closes it, with nested transactions mapped to
 * SQLite savepoints. Tables written are collected per executor, passed to the parent when a
 * savepoint is released, and handed to the database when the outermost level commits.
 */
#include "core/persistence/transaction_executor.h"

#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "core/persistence/connection.h"

namespace kestrine {

namespace detail {

// Holding the shared pointer by value keeps the executor alive until the close has finished.
QCoro::Task<> finishTransaction(std::shared_ptr<Executor> scope, std::exception_ptr error)
{
    co_await scope->closeTransaction(std::move(error));
}

} // namespace detail

QString TransactionExecutor::savepoint() const
{
    return QStringLiteral("kestrine_savepoint_%1").arg(_depth);
}

// Skips the checks in submit, because finish has already cleared _active when it commits or rolls
// back.
QCoro::Task<> TransactionExecutor::runStatement(QString sql)
{
    std::function<void(Connection&)> work = [sql = std::move(sql)](Connection& c) { c.execute(sql); };
    co_await _database->runDirect(std::move(work));
}

QCoro::Task<> TransactionExecutor::submit(std::function<void(Connection&)> work, TableSet writes)
{
    if (!_active || root()._lost) {
        throw StateError(QStringLiteral("事务已结束"));
    }
    co_await _database->runDirect(std::move(work));
    // Reached only when the work succeeded; a statement that throws adds no tables.
    _writes.unite(writes);
}

QCoro::Task<std::shared_ptr<Executor>> TransactionExecutor::beginTransaction()
{
    // The child keeps a raw pointer to this executor, which must outlive it. From depth 0 the
    // child gets depth 1 and opens kestrine_savepoint_1.
    auto child = std::make_shared<TransactionExecutor>(_database, this, _depth + 1);
    std::function<void(Connection&)> work
        = [sql = child->savepoint()](Connection& c) { c.execute(QStringLiteral("SAVEPOINT ") + sql); };
    co_await submit(std::move(work), TableSet());
    co_return child;
}

QCoro::Task<> TransactionExecutor::rollbackQuietly()
{
    // After some failures SQLite has already rolled back on its own; then there is nothing to undo.
    // (Statements are built before the co_await: GCC 12 mishandles temporaries inside it.)
    QString undo = _depth == 0 ? QStringLiteral("ROLLBACK") : QStringLiteral("ROLLBACK TO ") + savepoint();
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so it has to be released as
    // well.
    QString release = QStringLiteral("RELEASE ") + savepoint();
    try {
        co_await runStatement(std::move(undo));
        if (_depth > 0) {
            co_await runStatement(std::move(release));
        }
    } catch (...) {
    }
    if (_depth > 0) {
        auto stillOpen = std::make_shared<bool>(true);
        std::function<void(Connection&)> check = [stillOpen](Connection& c) { *stillOpen = c.inTransaction(); };
        try {
            co_await _database->runDirect(std::move(check));
        } catch (...) {
            *stillOpen = false;
        }
        // If SQLite dropped the whole transaction, or the check itself failed, the root is marked
        // so that submit refuses further work at every depth.
        if (!*stillOpen) {
            root()._lost = true;
        }
    }
}

QCoro::Task<> TransactionExecutor::finish(std::exception_ptr error)
{
    if (!_active) {
        co_return;
    }
    // Cleared before the first suspension, so a second finish returns at once.
    _active = false;
    std::exception_ptr commitError = error;
    if (!error) {
        QString commit = _depth == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + savepoint();
        try {
            co_await runStatement(std::move(commit));
        } catch (...) {
            commitError = std::current_exception();
        }
    }
    if (commitError) {
        co_await rollbackQuietly();
    }
    if (_depth == 0) {
        _database->endTransaction(commitError ? TableSet() : _writes, !commitError);
    } else if (!commitError && _parent) {
        _parent->_writes.unite(_writes);
    }
    // Only a failed commit is thrown from here; an error passed in is already known to the caller.
    if (commitError && !error) {
        std::rethrow_exception(commitError);
    }
}

} // namespace kestrine
