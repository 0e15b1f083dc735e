#pragma once

#include "core/async/clock.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <map>

namespace kestrine {

// A clock that only moves when told to; sleeping coroutines resume in deadline order.
class FakeClock final : public Clock {
public:
    explicit FakeClock(qint64 startMs = 1'700'000'000'000)
        : _nowMs(startMs)
    {
    }
    qint64 nowMs() const override { return _nowMs; }
    QCoro::Task<> sleep(std::chrono::milliseconds delay) override;
    // Moves time forward, resuming every sleeper whose deadline has come.
    void advance(std::chrono::milliseconds by);
    int pendingSleepers() const { return int(_sleepers.size()); }

private:
    struct Awaiter;
    qint64 _nowMs;
    std::multimap<qint64, std::coroutine_handle<>> _sleepers;
};

} // namespace kestrine
