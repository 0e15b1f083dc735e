#pragma once

#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

class QTimer;

namespace kestrine {

// The time source of every delay, debounce, poll and timeout, so tests can move time by hand (the
// tests' FakeClock).
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    // Resumes after `delay` on this clock; at once when the delay is not positive.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);

    // Calls `callback` once, on the calling thread, when `delay` has passed on this clock, unless
    // cancel() comes first. Ids are never 0. Timers that fall due together fire in the order they
    // were set.
    virtual quint64 callAfter(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
    // Does nothing for a timer that has fired or was cancelled.
    virtual void cancel(quint64 timerId) = 0;
};

// A single-shot timer on a clock that can be restarted; stopping or destroying it cancels the call.
class ClockTimer final {
public:
    ClockTimer(std::shared_ptr<Clock> clock, std::function<void()> onTimeout)
        : _clock(std::move(clock))
        , _onTimeout(std::move(onTimeout))
    {
    }
    ~ClockTimer() { stop(); }
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    // (Re)starts the timer: it fires once `delay` from now.
    void start(std::chrono::milliseconds delay);
    void stop();
    bool isActive() const { return _timerId != 0; }

private:
    std::shared_ptr<Clock> _clock;
    std::function<void()> _onTimeout;
    quint64 _timerId = 0;
};

// A moment on a clock by which something must be done; one without a clock never comes.
class ClockDeadline final {
public:
    ClockDeadline() = default;
    ClockDeadline(std::shared_ptr<Clock> clock, std::chrono::milliseconds in)
        : _clock(std::move(clock))
        , _atMs(_clock ? _clock->nowMs() + in.count() : 0)
    {
    }

    bool isForever() const { return !_clock; }
    bool hasExpired() const { return _clock && _clock->nowMs() >= _atMs; }
    // What is left of it, never negative; unset for a deadline that never comes.
    std::optional<std::chrono::milliseconds> remaining() const
    {
        if (!_clock) {
            return std::nullopt;
        }
        return std::chrono::milliseconds(std::max<qint64>(_atMs - _clock->nowMs(), 0));
    }

private:
    std::shared_ptr<Clock> _clock;
    qint64 _atMs = 0;
};

// Wall time and Qt's precise timers (a coarse timer may fire a little early).
class SystemClock final : public Clock {
public:
    SystemClock() = default;
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    qint64 nowMs() const override;
    quint64 callAfter(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void cancel(quint64 timerId) override;

private:
    std::unordered_map<quint64, QTimer*> _timers;
    quint64 _lastTimerId = 0;
};

// The clock of a run is clockProvider, in core/providers/clock_provider.h.

} // namespace kestrine
