#pragma once

#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace kestrine {

// The time source of every delay, debounce, poll and timeout, so tests can move time by hand (the
// tests' FakeClock).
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

// The process-wide clock provider lives in core/async/clock_provider.h.

} // namespace kestrine
