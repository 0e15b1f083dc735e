#pragma once

#include "core/providers/providers.h"
#include "core/session/learner_key.h"

#include <QObject>

#include <functional>
#include <memory>

namespace kestrine {

// The one way a screen follows the learner: `changed` is called when another learner uses the
// application (the start-up restore ended, or another account, or nobody, holds the session), with
// `key()` already that learner's. The call comes on the event loop once the change has settled, so
// every provider the screen reads already follows it; it comes once per real change (a sign-out and
// the next sign-in in one turn come as one call, and a reload of the same account's user as none).
// A change back to the learner the screen last heard of counts only when that learner's guard was
// found gone meanwhile. Nothing is called once `context` or the watcher is gone. A screen that has
// nothing to do at the change (it reads by the key when it acts) gives no call.
//
// `key()` is what the screen reads that learner's data with, in the call and after it
// (`LearnerKey`): the providers of one learner's data are families keyed by it, and only a watcher
// makes one.
class LearnerWatcher final {
public:
    LearnerWatcher() = default;
    LearnerWatcher(ProviderContainer& container, QObject* context, std::function<void()> changed = {});
    LearnerWatcher(LearnerWatcher&&) noexcept = default;
    LearnerWatcher& operator=(LearnerWatcher&&) noexcept = default;
    ~LearnerWatcher();

    bool isActive() const { return _state != nullptr; }
    // The learner last told (or the one at the start); a watcher that watches nothing tells a key
    // that never holds.
    const LearnerKey& key() const;

    // What the watcher and its queued call share; opaque outside its source.
    struct State;

private:
    // Tells the screen of the learner who uses the application now, unless it was told of them.
    static void settle(const std::shared_ptr<State>& state);

    std::shared_ptr<State> _state;
};

} // namespace kestrine
