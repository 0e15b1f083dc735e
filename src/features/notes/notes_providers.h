#pragma once

#include "core/providers/providers.h"
#include "features/notes/data/wechat_share_service.h"

#include <memory>

namespace kestrine {

// The WeChat share service, kept for the run; rebuilt with the configuration, and the service it
// replaced is disposed.
std::shared_ptr<WechatShareService> buildWechatShareService(Ref& ref);
inline const Provider<std::shared_ptr<WechatShareService>> wechatShareServiceProvider(buildWechatShareService);

} // namespace kestrine
