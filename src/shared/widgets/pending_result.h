#pragma once

#include <any>
#include <coroutine>
#include <memory>
#include <optional>

namespace kestrine {

// The result of something shown on screen (a dialog, a sheet, a pushed page) that arrives once: a
// value, or none when it was dismissed or removed without one. One coroutine may await it; it
// resumes on the next event-loop turn, after the closing widget's own handler has returned.
class PendingResult final : public std::enable_shared_from_this<PendingResult> {
public:
    static std::shared_ptr<PendingResult> create() { return std::shared_ptr<PendingResult>(new PendingResult()); }

    // Sets the result; later calls are ignored.
    void complete(std::optional<std::any> value = std::nullopt);
    bool isCompleted() const { return _completed; }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<PendingResult> result)
            : _result(std::move(result))
        {
        }
        bool await_ready() const noexcept { return _result->_completed; }
        void await_suspend(std::coroutine_handle<> handle) { _result->_waiter = handle; }
        std::optional<std::any> await_resume() { return std::move(_result->_value); }

    private:
        std::shared_ptr<PendingResult> _result;
    };
    Awaiter operator co_await() { return Awaiter(shared_from_this()); }

private:
    PendingResult() = default;

    bool _completed = false;
    std::optional<std::any> _value;
    std::coroutine_handle<> _waiter;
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
