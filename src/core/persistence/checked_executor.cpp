#include "core/persistence/checked_executor.h"

namespace kestrine {

QCoro::Task<> CheckedExecutor::submit(std::function<void(Connection&)> work, TableSet writes)
{
    // Asked when the statement is issued, before anything of it is queued.
    if (!writes.isEmpty() && _beforeWrite) {
        _beforeWrite();
    }
    const std::shared_ptr<Executor> inner = _inner;
    co_await inner->submit(std::move(work), std::move(writes));
}

QCoro::Task<std::shared_ptr<Executor>> CheckedExecutor::beginTransaction()
{
    if (_beforeWrite) {
        _beforeWrite();
    }
    const std::shared_ptr<Executor> inner = _inner;
    std::shared_ptr<Executor> transaction = co_await inner->beginTransaction();
    // The transaction's statements are asked about one by one as well: the condition may stop
    // holding while the transaction waits between them.
    co_return std::make_shared<CheckedExecutor>(std::move(transaction), _beforeWrite);
}

QCoro::Task<> CheckedExecutor::closeTransaction(std::exception_ptr error)
{
    // Ending is never refused: a refused write inside rolls the transaction back through here.
    const std::shared_ptr<Executor> inner = _inner;
    co_await inner->closeTransaction(std::move(error));
}

} // namespace kestrine
