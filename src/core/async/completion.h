#pragma once

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kestrine {

// A result that arrives once: whoever holds a copy sets it, and every coroutine that awaits it
// resumes with it. The one way in which our code waits for something that is not a task, a reply
// or a signal (for a signal, QCoro's own `qCoro(object, &Class::signal)` serves).
//
// Copies share one state. Waiters resume inside complete() or fail(), in the order they came; a
// coroutine that awaits a finished completion goes on at once. The first result wins, later ones
// are ignored. Not thread-safe: complete it on the thread of its waiters (from another thread,
// through completeFrom()).
template <class T = void> class Completion final {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        bool done = false;
        std::optional<Value> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    Completion()
        : _state(std::make_shared<State>())
    {
    }

    bool isDone() const { return _state->done; }
    bool hasWaiters() const { return !_state->waiters.empty(); }

    void complete() requires std::is_void_v<T> { finish(Value(), nullptr); }
    template <class V>
    requires(!std::is_void_v<T> && std::is_convertible_v<V, T>) void complete(V&& value)
    {
        finish(Value(std::forward<V>(value)), nullptr);
    }
    void fail(std::exception_ptr error) { finish(std::nullopt, std::move(error)); }

    // Completes on the thread of `context` (through its event queue), from any thread; nothing
    // happens when `context` is gone by then.
    template <class F> void completeFrom(QObject* context, F&& finisher) const
    {
        QMetaObject::invokeMethod(
            context, [completion = *this, finisher = std::forward<F>(finisher)]() mutable { finisher(completion); },
            Qt::QueuedConnection);
    }

    // Finishes at once when nobody waits yet; otherwise on a later turn of the event loop of
    // `context`'s thread, so that no waiter resumes inside the caller's own step (a signal
    // emission, a widget's handler).
    template <class... V> void completeAfterCaller(QObject* context, V&&... value)
    {
        if (!hasWaiters() || !context) {
            complete(std::forward<V>(value)...);
            return;
        }
        QMetaObject::invokeMethod(
            context,
            [completion = *this, ... value = std::forward<V>(value)]() mutable {
                completion.complete(std::move(value)...);
            },
            Qt::QueuedConnection);
    }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state)
            : _state(std::move(state))
        {
        }
        bool await_ready() const noexcept { return _state->done; }
        void await_suspend(std::coroutine_handle<> handle) { _state->waiters.push_back(handle); }
        T await_resume() const
        {
            if (_state->error) {
                std::rethrow_exception(_state->error);
            }
            if constexpr (!std::is_void_v<T>) {
                return *_state->value;
            }
        }

    private:
        std::shared_ptr<State> _state;
    };
    Awaiter operator co_await() const noexcept { return Awaiter(_state); }

private:
    void finish(std::optional<Value> value, std::exception_ptr error)
    {
        if (_state->done) {
            return;
        }
        _state->done = true;
        _state->value = std::move(value);
        _state->error = std::move(error);
        // The state stays alive while the waiters run, even when one of them drops every copy.
        const std::shared_ptr<State> keep = _state;
        const auto waiters = std::exchange(keep->waiters, {});
        for (std::coroutine_handle<> waiter : waiters) {
            waiter.resume();
        }
    }

    std::shared_ptr<State> _state;
};

// Finishes on a later turn of the event loop of `context`'s thread: awaiting it lets whatever is
// running now (a signal emission, a widget's handler) return first.
inline Completion<> nextEventLoopTurn(QObject* context)
{
    Completion<> turn;
    turn.completeFrom(context, [](Completion<>& next) { next.complete(); });
    return turn;
}

} // namespace kestrine
