/*
 * Keeps timers in a map ordered by due time and then id, with a second map from id to due time so
 * that cancel() can rebuild the key. Both maps change together.
 */
#include "support/fake_clock.h"

#include <algorithm>

namespace kestrine {

quint64 FakeClock::callAfter(std::chrono::milliseconds delay, std::function<void()> callback)
{
    const quint64 id = ++_lastTimerId;
    // A negative delay counts as zero, and even then the callback waits for the next advance().
    const qint64 due = _nowMs + std::max<qint64>(delay.count(), 0);
    _timers.emplace(std::make_pair(due, id), std::move(callback));
    _dueOf.emplace(id, due);
    return id;
}

void FakeClock::cancel(quint64 timerId)
{
    const auto due = _dueOf.find(timerId);
    if (due == _dueOf.end()) {
        return;
    }
    _timers.erase(std::make_pair(due->second, timerId));
    _dueOf.erase(due);
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    // From 1000, advance(500) fires a timer due at 1200; if its callback sets another 200 ms
    // ahead, that one fires at 1400 in the same call, and the clock ends at 1500.
    const qint64 target = _nowMs + by.count();
    // One timer at a time: a callback may set or cancel timers before the target.
    while (!_timers.empty() && _timers.begin()->first.first <= target) {
        auto it = _timers.begin();
        _nowMs = std::max(_nowMs, it->first.first);
        std::function<void()> callback = std::move(it->second);
        _dueOf.erase(it->first.second);
        _timers.erase(it);
        callback();
    }
    _nowMs = target;
}

bool FakeClock::hasTimerDueIn(std::chrono::milliseconds delay) const
{
    const qint64 due = _nowMs + delay.count();
    return std::any_of(_timers.begin(), _timers.end(), [due](const auto& timer) { return timer.first.first == due; });
}

} // namespace kestrine
