#pragma once

#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <map>
#include <memory>

namespace kestrine {

// The time source of every delay, debounce, poll and timeout, so tests can move time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    // Resumes after `delay` on this clock.
    virtual QCoro::Task<> sleep(std::chrono::milliseconds delay) = 0;
};

// Wall time and Qt timers.
class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds delay) override;
};

// A clock that only moves when told to; sleeping coroutines resume in deadline order.
class FakeClock final : public Clock {
public:
    explicit FakeClock(qint64 startMs = 1'700'000'000'000) : _nowMs(startMs) {}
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

// The process-wide clock provider lives in core/async/clock_provider.h.

} // namespace kestrine
