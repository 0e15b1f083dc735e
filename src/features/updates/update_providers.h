#pragma once

#include "core/navigation/page_context.h"
#include "core/providers/providers.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class AppUpdateService;

struct UpdateCheckOptions {
    // The version code the learner put off at start-up; not offered again unless mandatory.
    std::optional<qint64> ignoredCode;
    // A manual check tells the learner when there is nothing to do or the check failed.
    bool manual = false;
    // Called with the latest code after "稍后再说".
    std::function<void(qint64)> onIgnore;
};

// The update service for the configured service's web host.
std::shared_ptr<AppUpdateService> buildAppUpdateService(Ref& ref);
inline const Provider<std::shared_ptr<AppUpdateService>> appUpdateServiceProvider(buildAppUpdateService);

// Runs an update check on a screen, with its dialogs and snack bars in that screen's context (a
// "检查更新" button runs it with `manual` set). Never fails.
using UpdateCheckRunner = std::function<QCoro::Task<>(PageContext context, UpdateCheckOptions options)>;
UpdateCheckRunner buildUpdateCheckRunner(Ref& ref);
inline const Provider<UpdateCheckRunner> updateCheckRunnerProvider(buildUpdateCheckRunner);

} // namespace kestrine
