#pragma once

#include "core/providers/providers.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace kestrine {

// Keeps writers of the library (note saves, folder and note operations, pushes and pulls) and a
// restore from backup apart. A writer enters before it touches the database or the storage root and
// leaves when done; a restore holds the pause, which waits until every writer has left and keeps
// new writers waiting until the restore lets go. Everything runs on the UI thread; a waiter is
// resumed from the event loop.
//
// Open views of the library watch the pause: before a restore waits for the writers, each watcher
// prepares (an editor writes its pending save and stops taking edits), and once the restore let go
// each is told (the editor loads its note again from the restored files).
//
// One order for every writer: the pause first, then whatever else it holds (a note's lane, a
// folder's lock). A writer that held a lane while it waited here would keep the restore waiting on
// the writers behind that lane, and they on it.
class RestorePause final : public std::enable_shared_from_this<RestorePause> {
public:
    using Prepare = std::function<QCoro::Task<>()>;
    using Restored = std::function<void()>;

private:
    struct Watcher {
        Prepare prepare;
        Restored restored;
    };
    struct State {
        int writers = 0;
        bool held = false;
        bool holdWaiting = false;
        // A restore runs its watchers' preparations; a second restore waits behind it.
        bool preparing = false;
        std::deque<std::coroutine_handle<>> writerWaiters;
        std::coroutine_handle<> holder;
        std::map<int, Watcher> watchers;
        int nextWatcher = 0;
        // Work started while its caller holds a note's lane (debug builds check that it never enters).
        int underLane = 0;
    };

public:
    // Ends its watcher when destroyed.
    class Watch final {
    public:
        Watch() = default;
        Watch(std::weak_ptr<State> state, int id)
            : _state(std::move(state))
            , _id(id)
        {
        }
        Watch(Watch&& other) noexcept
            : _state(std::exchange(other._state, {}))
            , _id(other._id)
        {
        }
        Watch& operator=(Watch&& other) noexcept;
        ~Watch() { end(); }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        void end();

    private:
        std::weak_ptr<State> _state;
        int _id = 0;
    };

    // Leaves (or lets go) when destroyed.
    class Pass final {
    public:
        Pass() = default;
        Pass(std::weak_ptr<State> state, bool holder)
            : _state(std::move(state))
            , _holder(holder)
        {
        }
        Pass(Pass&& other) noexcept
            : _state(std::exchange(other._state, {}))
            , _holder(other._holder)
        {
        }
        Pass& operator=(Pass&& other) noexcept;
        ~Pass() { release(); }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        void release();
        // Whether the pass still counts (not released, not moved away).
        bool isActive() const { return !_state.expired(); }

    private:
        std::weak_ptr<State> _state;
        bool _holder = false;
    };

    // Marks work that its caller starts while it holds a note's lane; ends when destroyed.
    class UnderLane final {
    public:
        explicit UnderLane(std::shared_ptr<State> state)
            : _state(std::move(state))
        {
            ++_state->underLane;
        }
        ~UnderLane() { --_state->underLane; }
        UnderLane(const UnderLane&) = delete;
        UnderLane& operator=(const UnderLane&) = delete;

    private:
        std::shared_ptr<State> _state;
    };

    // Waits while a restore holds the pause (or waits to hold it), then counts as a writer. Entering
    // from work started under a note's lane asserts in debug builds.
    QCoro::Task<Pass> enter();
    // Waits until no writer is left, then holds the pause until the pass is released.
    QCoro::Task<Pass> hold();

    // `prepare` runs when a restore asks to hold, before it waits for the writers (it may save: the
    // writers are still let in); `restored` runs on the event loop after the restore let go, whether
    // it succeeded or not.
    [[nodiscard]] Watch watch(Prepare prepare, Restored restored);

    // For the note write gate, around the start of a writer that runs holding a note's lane.
    [[nodiscard]] UnderLane underLane() { return UnderLane(_state); }

    bool isHeld() const { return _state->held; }
    int activeWriters() const { return _state->writers; }
    // Writers waiting to enter while a restore holds the pause (or waits to hold it).
    int waitingWriters() const { return int(_state->writerWaiters.size()); }

private:
    class Wait;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

// The one pause of the run.
inline const Provider<std::shared_ptr<RestorePause>> restorePauseProvider(
    [](Ref&) { return std::make_shared<RestorePause>(); });

} // namespace kestrine
