#pragma once

#include "features/auth/domain/entities/user_session.h"

#include <optional>

namespace kestrine {

// Who is using the application right now. Without a user nobody is signed in and the local learner
// is not in use either (the router then leads to sign-in).
struct SessionSnapshot {
    std::optional<UserSession> user;

    static SessionSnapshot empty() { return {}; }
    static SessionSnapshot local() { return SessionSnapshot { UserSession::localLearner() }; }
    static SessionSnapshot of(UserSession user) { return SessionSnapshot { std::move(user) }; }

    bool hasUser() const { return user.has_value(); }
    // Signed in: a user of the service, not the local learner.
    bool isSignedIn() const { return user && !user->isLocal; }

    bool operator==(const SessionSnapshot&) const = default;
};

} // namespace kestrine
