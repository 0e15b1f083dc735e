#pragma once

#include "core/async/completion.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <map>
#include <memory>

namespace kestrine {

// Lets asynchronous steps that write the same rows run one after the other: steps holding
// different keys run side by side, steps asking for a held key wait in arrival order. Everything
// runs on the UI thread; a released key passes to its next waiter on the next event-loop turn.
class KeyedAsyncLock final {
    struct Lane {
        bool held = false;
        std::deque<Completion<>> waiters;
    };
    using Lanes = std::map<QString, Lane>;

public:
    // Holds a key until it is destroyed (or released).
    class Guard final {
    public:
        Guard() = default;
        Guard(std::weak_ptr<Lanes> lanes, QString key)
            : _lanes(std::move(lanes))
            , _key(std::move(key))
        {
        }
        Guard(Guard&& other) noexcept
            : _lanes(std::exchange(other._lanes, {}))
            , _key(std::move(other._key))
        {
        }
        Guard& operator=(Guard&& other) noexcept;
        ~Guard() { release(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        void release();

    private:
        std::weak_ptr<Lanes> _lanes;
        QString _key;
    };

    // Waits until `key` is free, then holds it.
    QCoro::Task<Guard> acquire(QString key);
    // Whether someone holds `key`, and how many wait for it (tests).
    bool isHeld(const QString& key) const;
    size_t waiting(const QString& key) const;
    // Whether no key is held and nobody waits (tests).
    bool isIdle() const { return _lanes->empty(); }

private:
    std::shared_ptr<Lanes> _lanes = std::make_shared<Lanes>();
};

} // namespace kestrine
