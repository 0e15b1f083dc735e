/*
 * Builds awaitable sleeps and restartable timers on one primitive, callAfter(), and implements
 * that primitive with a QTimer per pending call. SystemClock's map holds just the timers still
 * pending: firing or cancelling removes the entry, so cancel() finds nothing for a spent id.
 */
#include "core/async/clock.h"

#include "core/async/completion.h"

#include <QTimer>

#include <algorithm>

namespace kestrine {

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay)
{
    if (delay.count() <= 0) {
        co_return;
    }
    Completion<> woken;
    callAfter(delay, [woken]() mutable { woken.complete(); });
    co_await woken;
}

void ClockTimer::start(std::chrono::milliseconds delay)
{
    stop();
    _timerId = _clock->callAfter(delay, [this]() {
        // Cleared before the callback, which may call start() again and have its new id kept.
        _timerId = 0;
        _onTimeout();
    });
}

void ClockTimer::stop()
{
    if (_timerId != 0) {
        _clock->cancel(std::exchange(_timerId, 0));
    }
}

SystemClock::~SystemClock()
{
    // Pending callbacks are dropped, not run, so a coroutine still in sleep() does not resume.
    for (const auto& [id, timer] : _timers) {
        delete timer;
    }
}

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

quint64 SystemClock::callAfter(std::chrono::milliseconds delay, std::function<void()> callback)
{
    const quint64 id = ++_lastTimerId;
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, callback = std::move(callback)]() {
        _timers.erase(id);
        // The timer is still emitting and its connection owns this running lambda, so deletion has
        // to wait for the event loop.
        timer->deleteLater();
        callback();
    });
    _timers.emplace(id, timer);
    timer->start(std::max(delay, std::chrono::milliseconds(0)));
    return id;
}

void SystemClock::cancel(quint64 timerId)
{
    const auto it = _timers.find(timerId);
    if (it == _timers.end()) {
        return;
    }
    QTimer* timer = it->second;
    _timers.erase(it);
    delete timer;
}

} // namespace kestrine
