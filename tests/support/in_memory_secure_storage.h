#pragma once

#include "platform/secure_storage.h"

#include <QMap>

#include <stdexcept>

namespace kestrine::test {

// The secure credential store held in memory; `failing` makes every operation throw, as a store
// without its service does.
class InMemorySecureStorage final : public platform::SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        throwIfFailing();
        const auto it = values.constFind(key);
        co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        throwIfFailing();
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        throwIfFailing();
        values.remove(key);
        co_return;
    }

    QMap<QString, QString> values;
    bool failing = false;

private:
    void throwIfFailing() const
    {
        if (failing) {
            throw std::runtime_error("secure storage unavailable");
        }
    }
};

} // namespace kestrine::test
