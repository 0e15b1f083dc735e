#pragma once

#include "core/persistence/executor.h"

#include <functional>
#include <memory>

namespace kestrine {

// Runs statements through another executor, asking `beforeWrite` first for every statement that
// names tables it writes and for every transaction it opens, and then for every write inside it.
// `beforeWrite` refuses by throwing; the statement then fails without reaching the database.
// Reads pass unasked. Work that must stop writing once a condition no longer holds (sync work
// whose account signed out) writes through one, so no write of it can skip the question.
class CheckedExecutor final : public Executor {
public:
    CheckedExecutor(std::shared_ptr<Executor> inner, std::function<void()> beforeWrite)
        : _inner(std::move(inner))
        , _beforeWrite(std::move(beforeWrite))
    {
    }

protected:
    QCoro::Task<> submit(std::function<void(Connection&)> work, TableSet writes) override;
    QCoro::Task<std::shared_ptr<Executor>> beginTransaction() override;
    QCoro::Task<> closeTransaction(std::exception_ptr error) override;

private:
    std::shared_ptr<Executor> _inner;
    std::function<void()> _beforeWrite;
};

} // namespace kestrine
