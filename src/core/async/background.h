#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace kestrine {

// Runs `work` on the global thread pool and resumes the caller on its own thread with the result; an
// exception thrown by the work is rethrown to the caller as it was (QtConcurrent alone would wrap it).
// The work must not touch objects that live on the caller's thread.
template <class Work> QCoro::Task<std::invoke_result_t<Work&>> runInBackground(Work work)
{
    using Result = std::invoke_result_t<Work&>;
    struct Outcome {
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value {};
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    QFuture<void> future = QtConcurrent::run([work = std::move(work), outcome]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                outcome->value.emplace(work());
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    co_await qCoro(future).waitForFinished();
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<Result>) {
        co_return std::move(*outcome->value);
    }
}

} // namespace kestrine
