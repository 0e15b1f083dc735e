#pragma once

#include "core/async/completion.h"

#include <any>
#include <memory>
#include <optional>

namespace kestrine {

// The result of something shown on screen (a dialog, a sheet, a pushed page) that arrives once: a
// value, or none when it was dismissed or removed without one. A coroutine that waits for it
// resumes on the next event-loop turn, after the closing widget's own handler has returned.
class PendingResult final {
public:
    static std::shared_ptr<PendingResult> create() { return std::shared_ptr<PendingResult>(new PendingResult()); }

    // Sets the result; later calls are ignored.
    void complete(std::optional<std::any> value = std::nullopt);
    bool isCompleted() const { return _completed; }

    auto operator co_await() const noexcept { return _result.operator co_await(); }

private:
    PendingResult() = default;

    bool _completed = false;
    Completion<std::optional<std::any>> _result;
};

// `value` as a T, or none when it is absent or holds another type.
template <class T> std::optional<T> resultAs(const std::optional<std::any>& value)
{
    if (!value) {
        return std::nullopt;
    }
    if (const T* typed = std::any_cast<T>(&*value)) {
        return *typed;
    }
    return std::nullopt;
}

} // namespace kestrine
