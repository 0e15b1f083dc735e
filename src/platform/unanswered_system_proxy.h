#pragma once

#include "platform/system_proxy.h"

namespace kestrine::platform {

// No handler answers the proxy channel on this platform, so the answer is always none.
class UnansweredSystemProxy final : public SystemProxy {
public:
    QCoro::Task<std::optional<QString>> getSystemProxy() override { co_return std::nullopt; }
};

} // namespace kestrine::platform
