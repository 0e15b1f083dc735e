#pragma once

#include "core/async/clock.h"
#include "core/async/completion.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace kestrine {

namespace detail {

template <class T> QCoro::Task<> runRaced(Completion<std::optional<T>> race, QCoro::Task<T> task)
{
    try {
        T value = co_await task;
        race.complete(std::optional<T>(std::move(value)));
    } catch (...) {
        race.fail(std::current_exception());
    }
}

template <class T>
QCoro::Task<> runTimer(Completion<std::optional<T>> race, std::shared_ptr<Clock> clock, std::chrono::milliseconds limit)
{
    co_await clock->sleep(limit);
    race.complete(std::optional<T>());
}

} // namespace detail

// The task's value, or none when `limit` passed on `clock` first. The task keeps running after a
// timeout (its side effects still happen); its late result is dropped.
template <class T>
QCoro::Task<std::optional<T>> withTimeout(
    QCoro::Task<T> task, std::shared_ptr<Clock> clock, std::chrono::milliseconds limit)
{
    Completion<std::optional<T>> race;
    detail::runRaced<T>(race, std::move(task));
    if (!race.isDone()) {
        detail::runTimer<T>(race, std::move(clock), limit);
    }
    co_return co_await race;
}

} // namespace kestrine
