/*
 * Two providers answer through one process-wide pair of callbacks, looked up at each build, so a
 * pair installed later reaches only later builds.
 */
#include "core/identity/session_learner.h"

namespace kestrine {

namespace {

SessionPublisher& sessionPublisher()
{
    // Built on first use, so it is ready even during static initialization.
    static SessionPublisher publisher;
    return publisher;
}

} // namespace

void publishSessionWith(SessionPublisher publisher)
{
    sessionPublisher() = std::move(publisher);
}

const Provider<Learner> SessionLearner::provider([](Ref& ref) {
    const SessionPublisher& publisher = sessionPublisher();
    return publisher.learner ? publisher.learner(ref) : Learner::loading();
});

const Provider<bool> sessionSettledProvider([](Ref& ref) {
    const SessionPublisher& publisher = sessionPublisher();
    return publisher.settled && publisher.settled(ref);
});

} // namespace kestrine
