#include "core/storage/restore_pause.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kestrine {

namespace {

void restorePauseResumeLater(std::coroutine_handle<> handle)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace

// Always suspends; the handle waits among the writers, or as the one holder.
class RestorePause::Wait final {
public:
    Wait(State& state, bool asHolder)
        : _state(state)
        , _asHolder(asHolder)
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        if (_asHolder) {
            _state.holder = handle;
        } else {
            _state.writerWaiters.push_back(handle);
        }
    }
    void await_resume() const noexcept { }

private:
    State& _state;
    bool _asHolder;
};

RestorePause::Pass& RestorePause::Pass::operator=(Pass&& other) noexcept
{
    if (this != &other) {
        release();
        _state = std::exchange(other._state, {});
        _holder = other._holder;
    }
    return *this;
}

void RestorePause::Pass::release()
{
    const std::shared_ptr<State> state = std::exchange(_state, {}).lock();
    if (!state) {
        return;
    }
    if (!_holder) {
        --state->writers;
        if (state->writers == 0 && state->holdWaiting) {
            state->holdWaiting = false;
            state->held = true;
            restorePauseResumeLater(std::exchange(state->holder, {}));
        }
        return;
    }
    state->held = false;
    // Everyone who waited meanwhile goes on; a second restore among them waits again on its turn.
    std::deque<std::coroutine_handle<>> waiters = std::move(state->writerWaiters);
    state->writerWaiters.clear();
    for (const std::coroutine_handle<> handle : waiters) {
        restorePauseResumeLater(handle);
    }
}

QCoro::Task<RestorePause::Pass> RestorePause::enter()
{
    const std::shared_ptr<State> state = _state;
    while (state->held || state->holdWaiting) {
        Wait waiting(*state, false);
        co_await waiting;
    }
    ++state->writers;
    co_return Pass(state, false);
}

QCoro::Task<RestorePause::Pass> RestorePause::hold()
{
    const std::shared_ptr<State> state = _state;
    // One restore at a time: a second one waits behind the first like a writer.
    while (state->held || state->holdWaiting) {
        Wait waiting(*state, false);
        co_await waiting;
    }
    if (state->writers == 0) {
        state->held = true;
        co_return Pass(state, true);
    }
    state->holdWaiting = true;
    Wait holding(*state, true);
    co_await holding;
    // The last writer to leave made this the holder.
    co_return Pass(state, true);
}

} // namespace kestrine
