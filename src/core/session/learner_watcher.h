#pragma once

#include "core/providers/providers.h"
#include "core/session/account_guard.h"

#include <QObject>

#include <functional>
#include <memory>

namespace kestrine {

// Whether the start-up restore of the session has ended (a snapshot is published). Defined beside the
// session controller, which publishes it (features/auth/auth_providers.cpp).
extern const Provider<bool> sessionSettledProvider;

// The one way a screen follows the learner: `changed` is called with the new learner's guard when
// another learner uses the application (the start-up restore ended, or another account, or nobody,
// holds the session). The call comes on the event loop once the change has settled, so every
// provider the screen reads already follows it; it comes once per real change (a sign-out and the
// next sign-in in one turn come as one call, and a reload of the same account's user as none). A
// change back to the learner the screen last heard of counts only when that learner's guard was
// found gone meanwhile. Nothing is called once `context` or the watcher is gone.
class LearnerWatcher final {
public:
    LearnerWatcher() = default;
    LearnerWatcher(ProviderContainer& container, QObject* context, std::function<void(const AccountGuard&)> changed);
    LearnerWatcher(LearnerWatcher&&) noexcept = default;
    LearnerWatcher& operator=(LearnerWatcher&&) noexcept = default;
    ~LearnerWatcher();

    bool isActive() const { return _state != nullptr; }
    // The learner last told (or the one at the start).
    const AccountGuard& learner() const;

    // What the watcher and its queued call share; opaque outside its source.
    struct State;

private:
    std::shared_ptr<State> _state;
};

} // namespace kestrine
