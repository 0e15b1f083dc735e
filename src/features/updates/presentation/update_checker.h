#pragma once

#include "core/json/json.h"
#include "core/navigation/page_context.h"
#include "features/updates/update_providers.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class AppUpdateService;
class OverlayHost;
class ProviderContainer;

// The update check as the learner sees it: asks the update service, offers a newer build in the
// update dialog, and tells how the download went. Every step after a wait shows something only
// while the context that started it is still on screen.
class UpdateChecker final {
public:
    static const QString kUpToDate;
    static const QString kCheckFailed;
    static const QString kNoDownloadLink;

    UpdateChecker() = delete;

    // The start-up check: silent unless there is something to offer; remembers "稍后再说" in the
    // preferences. Never fails.
    static QCoro::Task<> checkAtStartup(PageContext context);
    // Never fails.
    static QCoro::Task<> checkForUpdate(PageContext context, UpdateCheckOptions options = {});

private:
    // What a check holds on to: the container and the overlay host, which may go while it waits.
    struct Scope {
        QPointer<ProviderContainer> container;
        QPointer<OverlayHost> overlays;
        bool isMounted() const;
    };

    static QCoro::Task<> runCheck(Scope scope, UpdateCheckOptions options);
    static void toast(const Scope& scope, const QString& text);
    static QCoro::Task<> prompt(Scope scope, QString title, QString message);
    static QCoro::Task<> downloadAndPrompt(Scope scope, std::shared_ptr<AppUpdateService> service, Json windows);
};

} // namespace kestrine
