#pragma once

#include "core/async/clock.h"

#include <chrono>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>

namespace kestrine {

// A clock that only moves when told to; timers (sleeping coroutines among them) fire in due order.
class FakeClock final : public Clock {
public:
    explicit FakeClock(qint64 startMs = 1'700'000'000'000)
        : _nowMs(startMs)
    {
    }
    qint64 nowMs() const override { return _nowMs; }
    quint64 callAfter(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void cancel(quint64 timerId) override;

    // Moves time forward, firing every timer that falls due on the way, each at its own time.
    void advance(std::chrono::milliseconds by);
    int pendingTimers() const { return int(_timers.size()); }
    // Whether a timer falls due exactly `delay` from now.
    bool hasTimerDueIn(std::chrono::milliseconds delay) const;

private:
    qint64 _nowMs;
    quint64 _lastTimerId = 0;
    // By due time, then by the order they were set.
    std::map<std::pair<qint64, quint64>, std::function<void()>> _timers;
    std::unordered_map<quint64, qint64> _dueOf;
};

} // namespace kestrine
