/*
 * Keeps the latest deadline and callback in a shared state, which a sleeping coroutine checks
 * whenever it wakes. Restarting usually just overwrites that state, and the sleeper works out the
 * rest. The coroutine holds the state weakly between checks, so a destroyed debounce ends it at
 * its next wake-up.
 */
#include "core/async/clock_debounce.h"

namespace kestrine {

ClockDebounce::ClockDebounce(std::shared_ptr<Clock> clock)
{
    _state->clock = std::move(clock);
}

ClockDebounce::~ClockDebounce()
{
    cancel();
}

void ClockDebounce::start(std::chrono::milliseconds delay, std::function<void()> onDue)
{
    const qint64 deadline = _state->clock->nowMs() + delay.count();
    _state->deadlineMs = deadline;
    _state->onDue = std::move(onDue);
    // A sleeper that wakes before the deadline sleeps again; one that would wake after it is early
    // enough only when none sleeps yet.
    if (!_state->sleeperWakeMs || *_state->sleeperWakeMs > deadline) {
        _state->sleeperWakeMs = deadline;
        sleepUntilDue(_state, _state->clock);
    }
}

void ClockDebounce::cancel()
{
    _state->deadlineMs.reset();
    _state->onDue = nullptr;
}

QCoro::Task<> ClockDebounce::sleepUntilDue(std::weak_ptr<State> weak, std::shared_ptr<Clock> clock)
{
    for (;;) {
        qint64 wait = 0;
        {
            const std::shared_ptr<State> state = weak.lock();
            if (!state) {
                co_return;
            }
            if (!state->deadlineMs) {
                // A cancelled sleeper lingers until its wake time; clearing this makes the next
                // start() launch a new one.
                state->sleeperWakeMs.reset();
                co_return;
            }
            // After start(300 ms) at 0 and again at 200, the sleeper wakes at 300, finds the
            // deadline at 500 and sleeps 200 more.
            wait = *state->deadlineMs - clock->nowMs();
            if (wait <= 0) {
                // Everything is reset before the callback runs, so it can call start() again.
                state->sleeperWakeMs.reset();
                state->deadlineMs.reset();
                std::function<void()> onDue = std::exchange(state->onDue, nullptr);
                if (onDue) {
                    onDue();
                }
                co_return;
            }
            state->sleeperWakeMs = *state->deadlineMs;
        }
        QCoro::Task<> sleeping = clock->sleep(std::chrono::milliseconds(wait));
        co_await std::move(sleeping);
    }
}

} // namespace kestrine
