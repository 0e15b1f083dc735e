#pragma once

#include "core/async/clock.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

namespace kestrine {

namespace detail {

template <class T>
struct TimeoutRace {
    bool settled = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    void settle()
    {
        if (settled) {
            return;
        }
        settled = true;
        if (auto h = std::exchange(waiter, nullptr)) {
            h.resume();
        }
    }
};

template <class T>
QCoro::Task<> runRaced(std::shared_ptr<TimeoutRace<T>> race, QCoro::Task<T> task)
{
    try {
        T value = co_await task;
        if (!race->settled) {
            race->value = std::move(value);
        }
    } catch (...) {
        if (!race->settled) {
            race->error = std::current_exception();
        }
    }
    race->settle();
}

template <class T>
QCoro::Task<> runTimer(std::shared_ptr<TimeoutRace<T>> race, std::shared_ptr<Clock> clock, std::chrono::milliseconds limit)
{
    co_await clock->sleep(limit);
    race->settle();
}

template <class T>
struct TimeoutAwaiter {
    std::shared_ptr<TimeoutRace<T>> race;
    bool await_ready() const noexcept { return race->settled; }
    void await_suspend(std::coroutine_handle<> handle) { race->waiter = handle; }
    void await_resume() const noexcept {}
};

} // namespace detail

// The task's value, or none when `limit` passed on `clock` first. The task keeps running after a
// timeout (its side effects still happen); its late result is dropped.
template <class T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, std::shared_ptr<Clock> clock, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<detail::TimeoutRace<T>>();
    detail::runRaced<T>(race, std::move(task));
    if (!race->settled) {
        detail::runTimer<T>(race, std::move(clock), limit);
    }
    detail::TimeoutAwaiter<T> awaiter{race};
    co_await awaiter;
    if (race->error) {
        std::rethrow_exception(race->error);
    }
    co_return std::move(race->value);
}

} // namespace kestrine
