#pragma once

#include "core/async/clock.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

// A restartable one-shot timer on the injectable clock (a debounce): `start` sets the deadline
// anew, and the callback runs once when the clock reaches the last deadline set. One sleeper
// serves any number of restarts. Destroying or cancelling it drops the callback.
class ClockDebounce final {
public:
    explicit ClockDebounce(std::shared_ptr<Clock> clock);
    ~ClockDebounce();
    ClockDebounce(const ClockDebounce&) = delete;
    ClockDebounce& operator=(const ClockDebounce&) = delete;

    void start(std::chrono::milliseconds delay, std::function<void()> onDue);
    void cancel();
    bool isActive() const { return _state->deadlineMs.has_value(); }

private:
    struct State {
        std::shared_ptr<Clock> clock;
        std::optional<qint64> deadlineMs;
        std::optional<qint64> sleeperWakeMs;
        std::function<void()> onDue;
    };
    static QCoro::Task<> sleepUntilDue(std::weak_ptr<State> weak, std::shared_ptr<Clock> clock);

    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace kestrine
