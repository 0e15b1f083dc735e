#pragma once

#include "core/persistence/executor.h"

namespace kestrine {

class AppDatabase;

// The executor of one open transaction (depth 0) or of a savepoint inside one (depth 1, 2, ...).
// Its statements bypass the queue that holds other callers back while the transaction is open; the
// tables it writes are announced to watched queries only when the outermost transaction commits.
class TransactionExecutor final : public Executor {
public:
    TransactionExecutor(AppDatabase* database, TransactionExecutor* parent, int depth)
        : _database(database)
        , _parent(parent)
        , _depth(depth)
    {
    }

    bool isActive() const { return _active; }
    int depth() const { return _depth; }
    // Commits (no error) or rolls back; ends the executor either way.
    QCoro::Task<> finish(std::exception_ptr error);

protected:
    QCoro::Task<> submit(std::function<void(Connection&)> work, TableSet writes) override;
    QCoro::Task<std::shared_ptr<Executor>> beginTransaction() override;
    QCoro::Task<> closeTransaction(std::exception_ptr error) override { return finish(std::move(error)); }

private:
    TransactionExecutor& root() { return _parent ? _parent->root() : *this; }
    QString savepoint() const;
    QCoro::Task<> runStatement(QString sql);
    QCoro::Task<> rollbackQuietly();

    AppDatabase* _database;
    TransactionExecutor* _parent;
    int _depth;
    // Set on the outermost executor when SQLite has dropped the whole transaction under a nested
    // one: nothing may run afterwards, or it would be written outside any transaction.
    bool _lost = false;
    bool _active = true;
    TableSet _writes;
};

} // namespace kestrine
