#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace kestrine::runner::test {

// QCoro::waitFor never returns when the task throws; these run a task to its end on a nested event
// loop and rethrow what it threw.
template <class T>
QCoro::Task<> captureResult(QCoro::Task<T> task, std::optional<T>& value, std::exception_ptr& error)
{
    try {
        value = co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

inline QCoro::Task<> captureEnd(QCoro::Task<> task, std::exception_ptr& error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

template <class T>
T runTask(QCoro::Task<T>&& task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(captureEnd(std::move(task), error));
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        std::optional<T> value;
        QCoro::waitFor(captureResult(std::move(task), value, error));
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*value);
    }
}

} // namespace kestrine::runner::test
