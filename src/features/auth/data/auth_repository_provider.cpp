/*
 * Builds the account repository from the app's shared services and hands it out through the
 * AuthRepository interface. A second provider offers that same object as the anonymous id source,
 * so the device's id has one owner.
 */
#include "features/auth/auth_providers.h"

#include "core/async/clock_provider.h"
#include "core/network/anonymous_id_source.h"
#include "core/network/dio_provider.h"
#include "core/persistence/app_database_provider.h"
#include "features/auth/data/repositories/auth_repository_impl.h"
#include "core/session/session_store.h"
#include "core/platform/platform_providers.h"

namespace kestrine {

const Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider([](Ref& ref) -> std::shared_ptr<AuthRepository> {
    return std::make_shared<AuthRepositoryImpl>(ref.watch(appDatabaseProvider), ref.watch(sessionStoreProvider),
                                                std::make_shared<AuthRemoteService>(ref.watch(dioProvider)),
                                                ref.watch(secureStorageProvider), ref.read(clockProvider));
});

// The repository owns the device's anonymous id; the session interceptor asks it when no token is stored.
const Provider<std::shared_ptr<AnonymousIdSource>> anonymousIdSourceProvider(
    [](Ref& ref) -> std::shared_ptr<AnonymousIdSource> {
        // The cast shares ownership with the repository and makes no second object. It yields null
        // if the provided repository does not also implement AnonymousIdSource.
        return std::dynamic_pointer_cast<AnonymousIdSource>(ref.watch(authRepositoryProvider));
    });

} // namespace kestrine
