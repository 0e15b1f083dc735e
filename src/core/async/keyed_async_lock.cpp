/*
 * Keeps a lane in a shared map for each key in use: acquire() creates it, and release() hands it
 * to the first waiter or erases it. Guards refer to the map weakly, so one that outlives it
 * releases nothing.
 */
#include "core/async/keyed_async_lock.h"

#include <QCoreApplication>

namespace kestrine {

KeyedAsyncLock::Guard& KeyedAsyncLock::Guard::operator=(Guard&& other) noexcept
{
    if (this != &other) {
        release();
        _lanes = std::exchange(other._lanes, {});
        _key = std::move(other._key);
    }
    return *this;
}

void KeyedAsyncLock::Guard::release()
{
    // Emptying _lanes first turns a repeated release(), such as the destructor's, into a no-op.
    const std::shared_ptr<Lanes> lanes = std::exchange(_lanes, {}).lock();
    if (!lanes) {
        return;
    }
    auto it = lanes->find(_key);
    if (it == lanes->end()) {
        return;
    }
    Lane& lane = it->second;
    if (lane.waiters.empty()) {
        lanes->erase(it);
        return;
    }
    // The lane stays held while it passes to the next waiter, which resumes from the event loop,
    // never from inside the step that is letting go.
    const Completion<> next = lane.waiters.front();
    lane.waiters.pop_front();
    next.completeFrom(QCoreApplication::instance(), [](Completion<>& turn) { turn.complete(); });
}

QCoro::Task<KeyedAsyncLock::Guard> KeyedAsyncLock::acquire(QString key)
{
    // This reference keeps the map alive while the coroutine waits.
    const std::shared_ptr<Lanes> lanes = _lanes;
    Lane& lane = (*lanes)[key];
    if (lane.held) {
        Completion<> turn;
        lane.waiters.push_back(turn);
        // On waking, `held` is still true from the previous holder, so a newcomer during the
        // handover queues up too.
        co_await turn;
    } else {
        lane.held = true;
    }
    co_return Guard(lanes, key);
}

bool KeyedAsyncLock::isHeld(const QString& key) const
{
    // Uses find() because operator[] would insert a lane, and isIdle() would then report false.
    auto it = _lanes->find(key);
    return it != _lanes->end() && it->second.held;
}

size_t KeyedAsyncLock::waiting(const QString& key) const
{
    auto it = _lanes->find(key);
    return it == _lanes->end() ? 0 : it->second.waiters.size();
}

} // namespace kestrine
