/*
 * Runs an update check from the first request to the downloaded package. Both entry points wrap
 * the page context in a Scope of guarded pointers and hand it to runCheck, which asks the service,
 * shows the dialog and acts on the choice. Choosing to update starts downloadAndPrompt, which is
 * not awaited and so handles its transfer errors itself. The container and the overlay host may be
 * destroyed during any wait, so isMounted() has to be asked again after each co_await before
 * something is shown.
 */
#include "features/updates/presentation/update_checker.h"

#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/providers/provider_container.h"
#include "core/storage/preferences.h"
#include "core/storage/storage_providers.h"
#include "features/updates/data/app_update_service.h"
#include "features/updates/presentation/update_dialog.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"

#include <QDir>
#include <QLoggingCategory>

namespace kestrine {

Q_LOGGING_CATEGORY(lcUpdates, "kestrine.updates")

const QString UpdateChecker::kUpToDate = QStringLiteral("已是最新版本");
const QString UpdateChecker::kCheckFailed = QStringLiteral("检查更新失败，请稍后重试");
const QString UpdateChecker::kNoDownloadLink = QStringLiteral("未配置下载链接");

namespace {

const QString kStartupFailedLog = QStringLiteral("启动版本检测失败 ");
const QString kCheckFailedLog = QStringLiteral("版本检测失败 ");
const QString kDownloadingPrefix = QStringLiteral("正在下载 ");
const QString kDownloadingSuffix = QStringLiteral(" ...");
const QString kMismatchTitle = QStringLiteral("校验失败");
const QString kMismatchMessage = QStringLiteral("下载文件校验不匹配，为避免损坏请重新下载。");
const QString kDoneTitle = QStringLiteral("下载完成");
const QString kDoneMessage
    = QStringLiteral("安装包已保存到：\n%1\n\n请先退出当前程序，解压文件后覆盖安装目录即可完成更新。");
const QString kFailedTitle = QStringLiteral("下载失败");
const QString kFailedPrefix = QStringLiteral("失败原因：");
const QString kPromptButton = QStringLiteral("知道了");

constexpr std::chrono::milliseconds kDownloadingNoticeDuration { 2000 };

void logUpdateFailure(const QString& prefix, std::exception_ptr error)
{
    // Without noquote(), QDebug would wrap the text in quotes and escape its line breaks.
    qCDebug(lcUpdates).noquote() << prefix + errorText(error);
}

} // namespace

// A QPointer turns null when its object is destroyed, so the answer holds only until the next
// wait.
bool UpdateChecker::Scope::isMounted() const
{
    return !container.isNull() && !overlays.isNull();
}

// Passes no `manual` flag, so runCheck logs a failed check without a toast. The catch here covers
// what happens before that, such as reading the preferences.
QCoro::Task<> UpdateChecker::checkAtStartup(PageContext context)
{
    Scope scope { context.container, context.overlays };
    try {
        if (!scope.isMounted()) {
            co_return;
        }
        std::shared_ptr<Preferences> preferences = scope.container->read(preferencesProvider);
        UpdateCheckOptions options;
        options.ignoredCode = preferences->updateIgnoredCode();
        // The callback shares ownership of the preferences, so the choice can still be stored if
        // the container goes while the dialog is open.
        options.onIgnore = [preferences](qint64 code) { preferences->setUpdateIgnoredCode(code); };
        QCoro::Task<> check = runCheck(scope, std::move(options));
        co_await std::move(check);
    } catch (...) {
        logUpdateFailure(kStartupFailedLog, std::current_exception());
    }
}

QCoro::Task<> UpdateChecker::checkForUpdate(PageContext context, UpdateCheckOptions options)
{
    Scope scope { context.container, context.overlays };
    QCoro::Task<> check = runCheck(scope, std::move(options));
    co_await std::move(check);
}

// Scope and options are taken by value: they live in the coroutine frame and outlast the caller's
// locals across the waits.
QCoro::Task<> UpdateChecker::runCheck(Scope scope, UpdateCheckOptions options)
{
    try {
        if (!scope.container) {
            // Caught by the handler below, where a null container makes isMounted() false: the
            // error is logged but not shown.
            throw StateError(QStringLiteral("应用已关闭"));
        }
        // Holding the service by shared_ptr keeps it alive through the waits even when the
        // container has gone.
        std::shared_ptr<AppUpdateService> service = scope.container->read(appUpdateServiceProvider);
        QCoro::Task<UpdateStatus> checking = service->check(options.ignoredCode);
        const UpdateStatus status = co_await std::move(checking);
        if (status.kind == UpdateStatus::Kind::upToDate) {
            if (options.manual && scope.isMounted()) {
                toast(scope, kUpToDate);
            }
            co_return;
        }
        // An ignored version ends the check without a message, for a manual check too.
        if (status.kind == UpdateStatus::Kind::ignored || !scope.isMounted()) {
            co_return;
        }

        // Refers into `status`, a local of this coroutine, so it stays valid while the dialog is
        // awaited.
        const VersionManifest& manifest = status.manifest;
        DialogOptions dialogOptions;
        // A mandatory update cannot be dismissed by the barrier, and its dialog has no button for
        // putting it off.
        dialogOptions.barrierDismissible = !manifest.forceUpdate;
        auto* dialog = new UpdateDialog(manifest.latestVersionName, manifest.updateLog, manifest.forceUpdate);
        QCoro::Task<std::optional<UpdateChoice>> shown
            = scope.overlays->showDialogFor<UpdateChoice>(dialog, dialogOptions);
        const std::optional<UpdateChoice> choice = co_await std::move(shown);
        // A dialog closed without a choice gives an empty optional, which matches neither branch:
        // no code is stored and no download starts.
        if (choice == UpdateChoice::later) {
            if (options.onIgnore) {
                options.onIgnore(*manifest.latestVersionCode);
            }
        } else if (choice == UpdateChoice::updateNow) {
            // Runs on by itself; the check ends here.
            downloadAndPrompt(scope, std::move(service), manifest.windows);
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logUpdateFailure(kCheckFailedLog, error);
        if (options.manual && scope.isMounted()) {
            toast(scope, kCheckFailed);
        }
    }
}

void UpdateChecker::toast(const Scope& scope, const QString& text)
{
    if (scope.overlays) {
        scope.overlays->showSnackBar(text);
    }
}

// The title and message are copies, as the coroutine may outlive the caller's strings. The result
// of the alert is dropped; awaiting it only holds the caller back until the alert has closed.
QCoro::Task<> UpdateChecker::prompt(Scope scope, QString title, QString message)
{
    if (!scope.overlays) {
        co_return;
    }
    std::vector<AlertAction> actions { AlertAction { kPromptButton, ButtonVariant::Text, true } };
    QCoro::Task<std::optional<std::any>> shown = showAlertDialog(*scope.overlays, title, message, std::move(actions));
    co_await std::move(shown);
}

// Takes everything by value, because runCheck finishes, and its manifest with it, while the
// download is still going. It goes through three stages: read the package entry and folder, give
// way to a running download, then fetch the package and report the outcome.
QCoro::Task<> UpdateChecker::downloadAndPrompt(Scope scope, std::shared_ptr<AppUpdateService> service, Json windows)
{
    PackageSource source;
    QString folder;
    try {
        // The first point where the shape of the raw Windows entry is checked.
        source = PackageSource::fromJson(windows);
        if (source.downloadUrl.isEmpty()) {
            toast(scope, kNoDownloadLink);
            co_return;
        }
        folder = service->downloadFolder();
    } catch (...) {
        // Nothing to download into, or no usable package entry: the step ends without a message.
        logUpdateFailure(kCheckFailedLog, std::current_exception());
        co_return;
    }

    if (AppUpdateService::isDownloading()) {
        // One download at a time: the learner is told the one that is already running.
        if (scope.isMounted()) {
            scope.overlays->showSnackBar(
                kDownloadingPrefix + AppUpdateService::downloadingFileName() + kDownloadingSuffix,
                SnackBarOptions { kDownloadingNoticeDuration, std::nullopt, std::nullopt });
        }
        co_return;
    }

    // co_await is not allowed inside a catch handler, so the error is kept here and its prompt is
    // shown after the try block.
    std::exception_ptr failure;
    try {
        PackageRequest request = service->prepare(source, folder);
        // Copied out now, because `request` is moved into the download and the path is needed for
        // the closing message.
        const QString target = request.target;
        if (scope.isMounted()) {
            scope.overlays->showSnackBar(kDownloadingPrefix + request.fileName + kDownloadingSuffix,
                SnackBarOptions { kDownloadingNoticeDuration, std::nullopt, std::nullopt });
        }
        QCoro::Task<PackageDownload::Outcome> run = service->download(std::move(request));
        const PackageDownload::Outcome outcome = co_await std::move(run);
        if (outcome == PackageDownload::Outcome::digestMismatch) {
            if (scope.isMounted()) {
                QCoro::Task<> shown = prompt(scope, kMismatchTitle, kMismatchMessage);
                co_await std::move(shown);
            }
            co_return;
        }
        if (scope.isMounted()) {
            QCoro::Task<> shown = prompt(scope, kDoneTitle, kDoneMessage.arg(QDir::toNativeSeparators(target)));
            co_await std::move(shown);
        }
        // Reached once the prompt has been closed, or straight after the download when the screen
        // has gone and no prompt was shown.
        service->reveal(folder);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && scope.isMounted()) {
        logUpdateFailure(kFailedPrefix, failure);
        QCoro::Task<> shown = prompt(scope, kFailedTitle, kFailedPrefix + errorText(failure));
        co_await std::move(shown);
    }
}

} // namespace kestrine
