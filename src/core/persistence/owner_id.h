#pragma once

#include "core/async/async_value.h"

#include <QString>

#include <optional>

namespace kestrine {

// The owner of learner rows for a session state: the user's id, or -1 (the local learner's id)
// while the session is still loading, failed or holds no user. `Session` is the session's
// snapshot type, which answers ownerId().
template <class Session> qint64 learningOwnerId(const AsyncValue<Session>& session)
{
    const auto& snapshot = session.valueOrNull();
    return snapshot ? snapshot->ownerId() : -1;
}

// The account that a text user id column (of a folder or an article) names: a number other than the
// local learner's -1. Text that is no number names none.
inline std::optional<qint64> accountNamedBy(const std::optional<QString>& userId)
{
    bool number = false;
    const qint64 id = userId ? userId->toLongLong(&number) : 0;
    return number && id != -1 ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace kestrine
