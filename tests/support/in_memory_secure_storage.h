#pragma once

#include "platform/secure_storage.h"

#include <QMap>

#include <coroutine>
#include <stdexcept>
#include <vector>

namespace kestrine::test {

// The secure credential store held in memory; `failing` makes every operation throw, as a store
// without its service does, and `stalled` makes every operation wait until `release()`, as a store
// waiting on a locked keyring does.
class InMemorySecureStorage final : public platform::SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await waitWhileStalled();
        throwIfFailing();
        const auto it = values.constFind(key);
        co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        co_await waitWhileStalled();
        throwIfFailing();
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        co_await waitWhileStalled();
        throwIfFailing();
        values.remove(key);
        co_return;
    }

    // Resumes every operation waiting on a stalled store.
    void release()
    {
        stalled = false;
        for (std::coroutine_handle<> waiter : std::exchange(_waiters, {})) {
            waiter.resume();
        }
    }

    QMap<QString, QString> values;
    bool failing = false;
    bool stalled = false;

private:
    struct StallAwaiter {
        InMemorySecureStorage* storage;
        bool await_ready() const noexcept { return !storage->stalled; }
        void await_suspend(std::coroutine_handle<> handle) { storage->_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    StallAwaiter waitWhileStalled() { return StallAwaiter{this}; }

    std::vector<std::coroutine_handle<>> _waiters;

    void throwIfFailing() const
    {
        if (failing) {
            throw std::runtime_error("secure storage unavailable");
        }
    }
};

} // namespace kestrine::test
