/*
 * Tells a screen, through one callback, that the session's learner or its settled state has
 * changed. The constructor takes the first key and listens to both providers; their notices are
 * merged into one queued call of settle(), which compares the present guard with the one last told
 * and, if they differ, stores a new key and calls back. The queued call holds the shared state
 * weakly, so it does nothing once the watcher is destroyed.
 */
#include "core/session/learner_watcher.h"

#include "core/identity/session_learner.h"

#include <QMetaObject>
#include <QPointer>

#include <optional>

namespace kestrine {

struct LearnerWatcher::State {
    QPointer<ProviderContainer> container;
    QPointer<QObject> context;
    std::function<void()> changed;
    ProviderSubscription learnerSubscription;
    ProviderSubscription settledSubscription;
    // Set as the watcher starts.
    std::optional<LearnerKey> learner;
    bool settled = false;
    bool queued = false;
};

namespace {

// Whether the learner `state` last told of still uses the application.
bool sameLearner(const AccountGuard& told, bool toldSettled, const AccountGuard& now, bool settled)
{
    // Learners without an account can share an owner id, so usesService() is compared too.
    // told.holds() catches an account that was found gone and has signed in again under the same
    // id.
    return toldSettled == settled && told.ownerId() == now.ownerId() && told.usesService() == now.usesService()
        && told.holds();
}

} // namespace

LearnerWatcher::LearnerWatcher(ProviderContainer& container, QObject* context, std::function<void()> changed)
    : _state(std::make_shared<State>())
{
    _state->container = &container;
    _state->context = context;
    _state->changed = std::move(changed);
    _state->learner = LearnerKey(container.read(learnerGuardProvider));
    _state->settled = container.read(sessionSettledProvider);
    // Told while the container is still passing the change on: the call waits for the next turn.
    const std::weak_ptr<State> weak = _state;
    const auto noticed = [weak](const auto&, const auto&) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || state->queued || !state->context) {
            return;
        }
        // Both listeners share this flag, so a turn that changes the learner and the settled state
        // queues one call, not two.
        state->queued = true;
        QMetaObject::invokeMethod(
            state->context.data(),
            [weak] {
                if (const std::shared_ptr<State> alive = weak.lock()) {
                    // Cleared before settling, so a change made inside the screen's callback can
                    // queue another call.
                    alive->queued = false;
                    settle(alive);
                }
            },
            Qt::QueuedConnection);
    };
    _state->learnerSubscription = container.listen(learnerGuardProvider, noticed);
    _state->settledSubscription = container.listen(sessionSettledProvider, noticed);
}

LearnerWatcher::~LearnerWatcher() = default;

const LearnerKey& LearnerWatcher::key() const
{
    static const LearnerKey nobody { AccountGuard() };
    return _state ? *_state->learner : nobody;
}

void LearnerWatcher::settle(const std::shared_ptr<State>& state)
{
    if (!state->container || !state->context) {
        return;
    }
    // Read now rather than taken from the notice: several changes in one turn are judged by where
    // they ended.
    const AccountGuard now = state->container->read(learnerGuardProvider);
    const bool settled = state->container->read(sessionSettledProvider);
    if (sameLearner(state->learner->guard(), state->settled, now, settled)) {
        return;
    }
    // Stored before the callback runs, so key() already answers with the new learner inside it.
    state->learner = LearnerKey(now);
    state->settled = settled;
    // A copy: the screen may close the watcher from inside the call.
    const std::function<void()> changed = state->changed;
    if (changed) {
        changed();
    }
}

} // namespace kestrine
