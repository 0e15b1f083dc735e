#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

// Runs one routine at most once at a time, on the UI thread. A call while no run is going starts
// one; a call while a run is going asks for one more run after it (however many calls ask) and
// waits for that run, which reads everything afresh and so covers what the caller changed before
// calling. Every caller gets the result of the run it waited for. The routine reports its failures
// in its result (R is default-constructible; a routine that throws gives R()).
template <class R> class SingleFlight final {
    struct Waiter {
        quint64 run = 0;
        std::coroutine_handle<> handle;
        std::optional<R>* slot = nullptr;
    };
    struct State {
        std::function<QCoro::Task<R>()> routine;
        bool running = false;
        bool rerun = false;
        quint64 started = 0;
        quint64 ended = 0;
        std::optional<R> lastResult;
        std::vector<Waiter> waiters;
    };

    class RunAwaiter final {
    public:
        RunAwaiter(State& state, quint64 run)
            : _state(state)
            , _run(run)
        {
        }
        bool await_ready()
        {
            if (_state.ended >= _run) {
                _result = _state.lastResult;
                return true;
            }
            return false;
        }
        void await_suspend(std::coroutine_handle<> handle) { _state.waiters.push_back({ _run, handle, &_result }); }
        R await_resume() { return std::move(*_result); }

    private:
        State& _state;
        quint64 _run;
        std::optional<R> _result;
    };

public:
    explicit SingleFlight(std::function<QCoro::Task<R>()> routine) { _state->routine = std::move(routine); }

    bool isRunning() const { return _state->running; }

    // Starts a run or joins the next one, and gives that run's result.
    QCoro::Task<R> run()
    {
        const std::shared_ptr<State> state = _state;
        const quint64 target = state->started + 1;
        if (state->running) {
            state->rerun = true;
        } else {
            state->running = true;
            drive(state);
        }
        RunAwaiter awaiter(*state, target);
        co_return co_await awaiter;
    }

private:
    static QCoro::Task<> drive(std::shared_ptr<State> state)
    {
        do {
            state->rerun = false;
            const quint64 id = ++state->started;
            R result {};
            try {
                auto running = state->routine();
                result = co_await std::move(running);
            } catch (...) {
                // The routine reports its failures in its result; should one escape anyway, its
                // callers still get an (empty) result instead of waiting for ever.
            }
            state->ended = id;
            state->lastResult = result;
            std::vector<Waiter> ready;
            std::vector<Waiter> later;
            for (Waiter& waiter : state->waiters) {
                (waiter.run <= id ? ready : later).push_back(waiter);
            }
            state->waiters = std::move(later);
            for (const Waiter& waiter : ready) {
                *waiter.slot = result;
                const std::coroutine_handle<> handle = waiter.handle;
                // Resumed from the event loop, never from inside this run.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
            }
        } while (state->rerun);
        state->running = false;
    }

    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace kestrine
