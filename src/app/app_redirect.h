#pragma once

#include "core/async/async_value.h"
#include "features/auth/domain/entities/session_snapshot.h"

#include <QString>

#include <optional>

namespace kestrine {

// Where the session sends the location `path` (without its query): a new location, or none to
// stay. While the session has no value everything shows the splash page; without a user only
// sign-in is open; a signed-in user is held at the level choice until onboarding is done; the local
// learner may not open the community's inner pages.
std::optional<QString> sessionRedirect(const AsyncValue<SessionSnapshot>& session, const QString& path);

} // namespace kestrine
