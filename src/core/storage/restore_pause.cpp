/*
 * Lets either several writers or a single restore proceed, by suspending coroutines and resuming
 * them through Qt's event loop. `enter` and `hold` test the flags in the shared State and park a
 * handle when they must wait; releasing a Pass updates the flags and wakes whoever is next. There
 * are no locks: the code relies on one thread, where nothing else runs between two suspension
 * points. Pass and Watch keep only weak references, so they may outlive the pause.
 */
#include "core/storage/restore_pause.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <vector>

namespace kestrine {

namespace {

void restorePauseResumeLater(std::coroutine_handle<> handle)
{
    // Queued, so the waiter does not run inside `release`, which may be in the middle of a
    // destructor or still changing the State.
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
            // There is one slot only; the flags `hold` checks keep a second restore from reaching
            // it.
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
        // The pass held so far has to leave first, or its writer would stay counted and a restore
        // would wait forever.
        release();
        _state = std::exchange(other._state, {});
        _holder = other._holder;
    }
    return *this;
}

void RestorePause::Pass::release()
{
    // Emptying the reference first makes a second release, or the destructor after it, do nothing.
    const std::shared_ptr<State> state = std::exchange(_state, {}).lock();
    if (!state) {
        return;
    }
    if (!_holder) {
        --state->writers;
        // With two writers and a restore waiting, the first to leave takes the count from 2 to 1
        // and wakes nobody; the second takes it to 0 and hands over. `held` is set before the
        // queued resume, so a writer entering in between still waits.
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
    // Queued behind the waiters, so those resume first. The callback is copied into the queue and
    // can still run after its Watch has ended.
    for (const auto& [id, watcher] : state->watchers) {
        if (watcher.restored) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), watcher.restored, Qt::QueuedConnection);
        }
    }
}

RestorePause::Watch& RestorePause::Watch::operator=(Watch&& other) noexcept
{
    if (this != &other) {
        end();
        _state = std::exchange(other._state, {});
        _id = other._id;
    }
    return *this;
}

void RestorePause::Watch::end()
{
    if (const std::shared_ptr<State> state = std::exchange(_state, {}).lock()) {
        state->watchers.erase(_id);
    }
}

RestorePause::Watch RestorePause::watch(Prepare prepare, Restored restored)
{
    // Ids start at 1 and are not reused, so ending an old Watch cannot erase a newer watcher.
    const int id = ++_state->nextWatcher;
    _state->watchers.emplace(id, Watcher { std::move(prepare), std::move(restored) });
    return Watch(_state, id);
}

QCoro::Task<RestorePause::Pass> RestorePause::enter()
{
    // Keeps the State alive while this coroutine is suspended, even if the pause itself goes away.
    const std::shared_ptr<State> state = _state;
    Q_ASSERT_X(state->underLane == 0, "RestorePause::enter",
        "entered while holding a note's lane: a writer takes the pause first, then the lane");
    // Tested again after each wake, since another restore may have taken the pause before the
    // queued resume ran. `preparing` is left out on purpose: a preparation that enters to save
    // would otherwise wait for the restore that is waiting for it.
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
    while (state->held || state->holdWaiting || state->preparing) {
        Wait waiting(*state, false);
        co_await waiting;
    }
    state->preparing = true;
    // Copied because a preparation can suspend, and a watcher added or ended meanwhile would
    // change the map under the loop.
    std::vector<Prepare> preparations;
    for (const auto& [id, watcher] : state->watchers) {
        if (watcher.prepare) {
            preparations.push_back(watcher.prepare);
        }
    }
    for (const Prepare& prepare : preparations) {
        try {
            auto preparing = prepare();
            co_await std::move(preparing);
        } catch (...) {
            // A watcher that cannot prepare does not keep the restore from running.
        }
    }
    // From here to `held` or `holdWaiting` being set nothing suspends, so no other restore can
    // slip in.
    state->preparing = false;
    if (state->writers == 0) {
        state->held = true;
        co_return Pass(state, true);
    }
    // Stops new writers from entering, so the count can only fall.
    state->holdWaiting = true;
    Wait holding(*state, true);
    co_await holding;
    // The last writer to leave made this the holder.
    co_return Pass(state, true);
}

} // namespace kestrine
