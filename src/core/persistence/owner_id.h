#pragma once

#include "core/async/async_value.h"
#include "features/auth/domain/entities/session_snapshot.h"

namespace kestrine {

// The owner of learning-document rows for a session state: the user's id, or -1 (the local learner's
// id) while the session is still loading, failed or holds no user.
inline qint64 learningOwnerId(const AsyncValue<SessionSnapshot>& session)
{
    const auto& snapshot = session.valueOrNull();
    return snapshot ? snapshot->ownerId() : -1;
}

} // namespace kestrine
