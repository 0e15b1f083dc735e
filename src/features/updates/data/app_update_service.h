#pragma once

#include "core/navigation/page_context.h"
#include "core/json/json.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kestrine {

class OverlayHost;
class ProviderContainer;
struct VersionManifest;

struct UpdateCheckOptions {
    // The version code the learner put off at start-up; not offered again unless mandatory.
    std::optional<qint64> ignoredCode;
    // A manual check tells the learner when there is nothing to do or the check failed.
    bool manual = false;
    // Called with the latest code after "稍后再说".
    std::function<void(qint64)> onIgnore;
};

// Finds out whether a newer build has been published (the version file on the service's web
// host), offers it, downloads the Windows package into the application support folder, checks its
// MD5 digest and shows the folder. Keeps no state between calls; every step after a wait shows
// something only while the context that started it is still on screen.
class AppUpdateService final {
public:
    static const QString kVersionFilePath;
    static const QString kUpToDate;
    static const QString kCheckFailed;
    static const QString kNoDownloadLink;

    AppUpdateService() = delete;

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

    static QCoro::Task<VersionManifest> fetchVersion(Scope scope);
    static QCoro::Task<> runCheck(Scope scope, UpdateCheckOptions options);
    static void toast(const Scope& scope, const QString& text);
    static QCoro::Task<> prompt(Scope scope, QString title, QString message);
    static QCoro::Task<> doDownload(Scope scope, Json windows);
    static QCoro::Task<> downloadAndPrompt(Scope scope, Json windows);
    static void reveal(const Scope& scope, const QString& folder);
};

} // namespace kestrine
