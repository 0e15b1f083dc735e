#pragma once

#include "core/async/subscription.h"

#include <QPointer>

namespace kestrine {

class AppDatabase;

// Keeps a watched query running; cancelling it (or destroying it) stops the query's deliveries.
//
// A stream provider's builder feeds its sink from one with watchInto (watch_stream.h).
class WatchSubscription final {
public:
    WatchSubscription() = default;
    WatchSubscription(AppDatabase* database, quint64 id);
    WatchSubscription(WatchSubscription&& other) noexcept;
    WatchSubscription& operator=(WatchSubscription&& other) noexcept;
    WatchSubscription(const WatchSubscription&) = delete;
    WatchSubscription& operator=(const WatchSubscription&) = delete;
    ~WatchSubscription() { cancel(); }

    void cancel();
    // True until cancelled, or until the database closed.
    bool isActive() const;

    // The same subscription as the neutral type that interfaces outside the database hand out.
    operator Subscription() &&;

private:
    QPointer<AppDatabase> _database;
    quint64 _id = 0;
};

} // namespace kestrine
