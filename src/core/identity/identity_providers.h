#pragma once

#include "core/identity/session_expired.h"
#include "core/identity/session_store.h"
#include "core/providers/providers.h"

#include <memory>

namespace kestrine {

std::shared_ptr<SessionStore> buildSessionStore(Ref& ref);

// Where the session token and its user id are kept across restarts.
inline const Provider<std::shared_ptr<SessionStore>> sessionStoreProvider(buildSessionStore);

// Raised by the shared HTTP client, listened to by the session controller; lives for the run.
inline const Provider<std::shared_ptr<SessionExpiredCounter>> sessionExpiredProvider(
    [](Ref&) { return std::make_shared<SessionExpiredCounter>(); });

// The login-expired prompt's hook: the shared HTTP client triggers it, the root view answers it.
inline const Provider<std::shared_ptr<LoginPrompt>> loginPromptProvider(
    [](Ref&) { return std::make_shared<LoginPrompt>(); });

} // namespace kestrine
