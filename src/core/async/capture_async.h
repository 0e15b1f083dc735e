#pragma once

#include "core/async/async_value.h"

#include <qcoro/qcorotask.h>

namespace kestrine {

// Waits for `task` and gives its value, or its failure, as a settled AsyncValue.
template <class T> QCoro::Task<AsyncValue<T>> captureAsync(QCoro::Task<T> task)
{
    try {
        T value = co_await std::move(task);
        co_return AsyncValue<T>::data(std::move(value));
    } catch (...) {
        co_return AsyncValue<T>::error(std::current_exception());
    }
}

} // namespace kestrine
