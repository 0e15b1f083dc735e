/*
 * Lets coroutines take turns per key, using a shared map with one lane for each key in use.
 * acquire() takes a free lane at once or queues its coroutine there, then returns a Guard.
 * Releasing the guard passes the lane to the longest waiter, or erases it when nobody waits.
 */
#include "features/notes/data/keyed_async_lock.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kestrine {

class KeyedAsyncLock::LaneAwaiter final {
public:
    LaneAwaiter(Lanes& lanes, const QString& key)
        : _lanes(lanes)
        , _key(key)
    {
    }

    bool await_ready()
    {
        Lane& lane = _lanes[_key];
        if (lane.held) {
            return false;
        }
        lane.held = true;
        return true;
    }
    // The lane stays held while it passes to this waiter (see Guard::release).
    void await_suspend(std::coroutine_handle<> handle) { _lanes[_key].waiters.push_back(handle); }
    void await_resume() const noexcept { }

private:
    // Both references point to locals of acquire(), whose coroutine frame outlives this awaiter.
    Lanes& _lanes;
    const QString& _key;
};

KeyedAsyncLock::Guard& KeyedAsyncLock::Guard::operator=(Guard&& other) noexcept
{
    if (this != &other) {
        // The lane held so far must go first, or its waiters would never be resumed.
        release();
        _lanes = std::exchange(other._lanes, {});
        _key = std::move(other._key);
    }
    return *this;
}

void KeyedAsyncLock::Guard::release()
{
    // Emptying _lanes makes a second release do nothing, and a guard that outlives the map finds
    // nothing to lock.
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
    // held stays true, so a coroutine that calls acquire() before the queued resume runs joins the
    // queue instead of slipping in ahead.
    const std::coroutine_handle<> next = lane.waiters.front();
    lane.waiters.pop_front();
    // Resumed from the event loop, never from inside the step that is letting go.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<KeyedAsyncLock::Guard> KeyedAsyncLock::acquire(QString key)
{
    // This copy keeps the map alive while the coroutine waits.
    const std::shared_ptr<Lanes> lanes = _lanes;
    co_await LaneAwaiter(*lanes, key);
    co_return Guard(lanes, key);
}

bool KeyedAsyncLock::isHeld(const QString& key) const
{
    auto it = _lanes->find(key);
    return it != _lanes->end() && it->second.held;
}

} // namespace kestrine
