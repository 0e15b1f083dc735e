#pragma once

#include "core/async/completion.h"
#include "platform/secure_storage.h"

#include <QMap>

#include <stdexcept>

namespace kestrine::test {

// The secure credential store held in memory; `failing` makes every operation throw, as a store
// without its service does, and `stalled` makes every operation wait until `release()`, as a store
// waiting on a locked keyring does. `writesAnswerLate` and `removalsAnswerLate` make a write or a
// removal take effect at once but answer only at `release()`, as a keyring whose reply comes after
// the entry has changed.
class InMemorySecureStorage final : public platform::SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (stalled) {
            Completion<> released = _released;
            co_await released;
        }
        throwIfFailing();
        const auto it = values.constFind(key);
        co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        if (stalled) {
            Completion<> released = _released;
            co_await released;
        }
        throwIfFailing();
        values.insert(key, value);
        if (writesAnswerLate) {
            Completion<> released = _released;
            co_await released;
        }
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        if (stalled) {
            Completion<> released = _released;
            co_await released;
        }
        throwIfFailing();
        values.remove(key);
        if (removalsAnswerLate) {
            Completion<> released = _released;
            co_await released;
        }
        co_return;
    }

    // Resumes every operation waiting on a stalled store.
    void release()
    {
        stalled = false;
        writesAnswerLate = false;
        removalsAnswerLate = false;
        std::exchange(_released, {}).complete();
    }

    QMap<QString, QString> values;
    bool failing = false;
    bool stalled = false;
    bool writesAnswerLate = false;
    bool removalsAnswerLate = false;

private:
    // Finishes when a stalled store is released; a fresh one waits for the next stall.
    Completion<> _released;

    void throwIfFailing() const
    {
        if (failing) {
            throw std::runtime_error("secure storage unavailable");
        }
    }
};

} // namespace kestrine::test
