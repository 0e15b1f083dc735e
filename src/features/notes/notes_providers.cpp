#include "features/notes/notes_providers.h"

#include "core/config/app_config.h"
#include "core/config/config_providers.h"

namespace kestrine {

std::shared_ptr<WechatShareService> buildWechatShareService(Ref& ref)
{
    (void)ref.watch(appConfigProvider);
    // No WeChat SDK exists on this platform: the service reports sharing unavailable.
    auto service = std::make_shared<WechatShareService>();
    ref.onDispose([service] { service->dispose(); });
    return service;
}

} // namespace kestrine
