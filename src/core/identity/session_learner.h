#pragma once

#include "core/identity/learner.h"
#include "core/providers/providers.h"

#include <functional>

namespace kestrine {

class AccountGuard;
class SessionInterceptor;

// Who holds the session, as the session controller publishes it from its state. Only the account
// guard and the token of each request read it: the rest of the code asks the guard whose work it
// is, and never who holds the session now.
class SessionLearner final {
public:
    SessionLearner() = delete;

private:
    friend class AccountGuard;
    friend class SessionInterceptor;
    // Tests stand in a session of their own through it (tests/support).
    friend struct SessionLearnerInTests;

    static const Provider<Learner> provider;
};

// Whether the start-up restore of the session has ended (a snapshot is published).
extern const Provider<bool> sessionSettledProvider;

// How the session controller, which stands above this layer, answers the two providers above: each
// is built by calling these with the provider's own `Ref`, so it follows whatever they watch. The
// application wires the controller in once, when the library loads (app/session_wiring.cpp); until
// then the session stays loading and never settles.
struct SessionPublisher {
    std::function<Learner(Ref&)> learner;
    std::function<bool(Ref&)> settled;
};
void publishSessionWith(SessionPublisher publisher);

} // namespace kestrine
