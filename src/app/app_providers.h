#pragma once

#include "app/app_router.h"
#include "app/routing/navigator_key.h"
#include "core/navigation/locations.h"
#include "core/providers/providers.h"

#include <memory>

namespace kestrine {

// The root navigator of the run's router; dialogs that belong to no page are shown in its context.
extern NavigatorKey rootNavigatorKey;

// Where the application starts, and what the platform's default route "/" stands for.
inline const QString kInitialLocation = locations::splash();

std::shared_ptr<AppRouter> createAppRouter(Ref& ref);

// The one router of the run. It reads the session on every navigation and runs its redirect
// again after every change of the session state.
inline const Provider<std::shared_ptr<AppRouter>> appRouterProvider(createAppRouter);

} // namespace kestrine
