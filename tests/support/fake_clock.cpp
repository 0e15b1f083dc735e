#include "support/fake_clock.h"

#include <algorithm>

namespace kestrine {

struct FakeClock::Awaiter {
    FakeClock& clock;
    qint64 deadline;
    bool await_ready() const noexcept { return deadline <= clock._nowMs; }
    void await_suspend(std::coroutine_handle<> handle) { clock._sleepers.emplace(deadline, handle); }
    void await_resume() const noexcept { }
};

QCoro::Task<> FakeClock::sleep(std::chrono::milliseconds delay)
{
    co_await Awaiter { *this, _nowMs + delay.count() };
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const qint64 target = _nowMs + by.count();
    // Resume one sleeper at a time: a resumed coroutine may sleep again before the target.
    while (!_sleepers.empty() && _sleepers.begin()->first <= target) {
        auto it = _sleepers.begin();
        _nowMs = std::max(_nowMs, it->first);
        auto handle = it->second;
        _sleepers.erase(it);
        handle.resume();
    }
    _nowMs = target;
}

} // namespace kestrine
