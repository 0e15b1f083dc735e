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
    co_return co_await inner->beginTransaction();
}

} // namespace kestrine
