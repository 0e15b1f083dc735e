/*
 * Supplies the builders behind the two update providers: one assembles the service from the
 * configured origin, the support folder, the file explorer and the clock.
 */
#include "features/updates/update_providers.h"

#include "core/config/config_providers.h"
#include "core/platform/platform_providers.h"
#include "core/providers/clock_provider.h"
#include "core/storage/storage_providers.h"
#include "features/updates/data/app_update_service.h"
#include "features/updates/presentation/update_checker.h"

namespace kestrine {

std::shared_ptr<AppUpdateService> buildAppUpdateService(Ref& ref)
{
    const AppConfig config = ref.watch(appConfigProvider);
    return std::make_shared<AppUpdateService>(config.origin().toString(QUrl::FullyEncoded),
        ref.watch(platformFoldersProvider)->support(), ref.watch(fileExplorerProvider), ref.watch(clockProvider));
}

UpdateCheckRunner buildUpdateCheckRunner(Ref&)
{
    // A plain static function without state; the page context and options arrive with each call.
    return &UpdateChecker::checkForUpdate;
}

} // namespace kestrine
