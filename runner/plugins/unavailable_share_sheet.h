#pragma once

#include "platform/share_sheet.h"

namespace kestrine::runner {

// The desktop has no system share sheet: every request answers `unavailable`, and callers fall back.
class UnavailableShareSheet final : public platform::ShareSheet {
public:
    QCoro::Task<platform::ShareStatus> share(platform::ShareRequest) override
    {
        co_return platform::ShareStatus::unavailable;
    }
};

} // namespace kestrine::runner
