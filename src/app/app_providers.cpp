#include "app/app_providers.h"

#include "app/app_redirect.h"
#include "app/app_routes.h"
#include "features/auth/auth_providers.h"

namespace kestrine {

NavigatorKey rootNavigatorKey(QStringLiteral("rootNavigator"));

std::shared_ptr<AppRouter> createAppRouter(Ref& ref)
{
    ProviderContainer* container = &ref.container();
    auto redirect = [container](const QString& path) {
        return sessionRedirect(container->read(sessionControllerProvider), path);
    };
    auto router = std::make_shared<AppRouter>(appRoutes(), redirect, kInitialLocation);
    std::weak_ptr<AppRouter> weak = router;
    // Loading, a value or an error: every change of the session state counts as a refresh.
    ref.listen(sessionControllerProvider, [weak](const auto&, const auto&) {
        if (auto target = weak.lock()) {
            target->notifyRefresh();
        }
    });
    return router;
}

} // namespace kestrine
