#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace kestrine {

namespace detail {

template <class R> struct WorkerOutcome {
    using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    std::optional<Value> value;
    std::exception_ptr error;
};

template <class F> auto runCaptured(F& work) -> WorkerOutcome<std::invoke_result_t<F&>>
{
    using R = std::invoke_result_t<F&>;
    WorkerOutcome<R> outcome;
    try {
        if constexpr (std::is_void_v<R>) {
            work();
            outcome.value.emplace();
        } else {
            outcome.value.emplace(work());
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

} // namespace detail

template <class F> auto runOnWorkerIn(QThreadPool& pool, F work) -> QCoro::Task<std::invoke_result_t<F&>>;

// Runs blocking `work` (file I/O, a long computation) on Qt's thread pool and resumes the awaiting
// coroutine on its own thread with the result. An exception thrown by `work` reaches the awaiter as
// it was thrown (QtConcurrent alone would wrap it in QUnhandledException). `work` must own what it
// uses: it runs while the caller is suspended.
template <class F> auto runOnWorker(F work) -> QCoro::Task<std::invoke_result_t<F&>>
{
    return runOnWorkerIn(*QThreadPool::globalInstance(), std::move(work));
}

// The same on the threads of `pool`, which must outlive the work. The result is handed over, never
// copied: a future's result is a copy of what it keeps (a decoded answer of 32 MiB took seconds to
// copy and as long again to free), so the outcome is kept beside the future instead.
template <class F> auto runOnWorkerIn(QThreadPool& pool, F work) -> QCoro::Task<std::invoke_result_t<F&>>
{
    using R = std::invoke_result_t<F&>;
    auto kept = std::make_shared<detail::WorkerOutcome<R>>();
    QFuture<void> future
        = QtConcurrent::run(&pool, [work = std::move(work), kept]() mutable { *kept = detail::runCaptured(work); });
    co_await qCoro(future).waitForFinished();
    detail::WorkerOutcome<R> outcome = std::move(*kept);
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    if constexpr (std::is_void_v<R>) {
        co_return;
    } else {
        co_return std::move(*outcome.value);
    }
}

// Lets `value` go on Qt's thread pool: a large tree (a decoded answer of millions of values) takes
// about as long to free as it took to build, which the interface's thread must not spend.
template <class T> void releaseOnWorker(T&& value)
{
    auto kept = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    QThreadPool::globalInstance()->start([kept = std::move(kept)]() mutable { kept.reset(); });
}

} // namespace kestrine
