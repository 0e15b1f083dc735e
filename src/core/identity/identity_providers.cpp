/*
 * Makes the session store that sessionStoreProvider hands out, joining secure storage and
 * preferences, both obtained through the ref.
 */
#include "core/identity/identity_providers.h"

#include "core/platform/platform_providers.h"
#include "core/storage/storage_providers.h"

namespace kestrine {

std::shared_ptr<SessionStore> buildSessionStore(Ref& ref)
{
    return std::make_shared<PrefsSessionStore>(ref.watch(secureStorageProvider), ref.watch(preferencesProvider));
}

} // namespace kestrine
