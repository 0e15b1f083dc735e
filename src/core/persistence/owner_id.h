#pragma once

#include "core/async/async_value.h"

namespace kestrine {

// The owner of learner rows for a session state: the user's id, or -1 (the local learner's id)
// while the session is still loading, failed or holds no user. `Session` is the session's
// snapshot type, which answers ownerId().
template <class Session> qint64 learningOwnerId(const AsyncValue<Session>& session)
{
    const auto& snapshot = session.valueOrNull();
    return snapshot ? snapshot->ownerId() : -1;
}

} // namespace kestrine
