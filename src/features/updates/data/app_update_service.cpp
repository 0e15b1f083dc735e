#include "features/updates/data/app_update_service.h"

#include "core/config/app_config.h"
#include "core/config/package_info.h"
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/network/dio_provider.h"
#include "core/providers/provider_container.h"
#include "core/storage/platform_folders.h"
#include "core/storage/preferences.h"
#include "features/updates/data/package_download.h"
#include "features/updates/presentation/update_dialog.h"
#include "features/updates/data/version_manifest.h"
#include "core/platform/platform_providers.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"

#include <QDir>
#include <QLoggingCategory>

namespace kestrine {

Q_LOGGING_CATEGORY(lcUpdates, "kestrine.updates")

const QString AppUpdateService::kVersionFilePath = QStringLiteral("/uploads/ver/version.json");
const QString AppUpdateService::kUpToDate = QStringLiteral("已是最新版本");
const QString AppUpdateService::kCheckFailed = QStringLiteral("检查更新失败，请稍后重试");
const QString AppUpdateService::kNoDownloadLink = QStringLiteral("未配置下载链接");

namespace {

const QString kStartupFailedLog = QStringLiteral("启动版本检测失败 ");
const QString kCheckFailedLog = QStringLiteral("版本检测失败 ");
const QString kDownloadingPrefix = QStringLiteral("正在下载 ");
const QString kDownloadingSuffix = QStringLiteral(" ...");
const QString kMismatchTitle = QStringLiteral("校验失败");
const QString kMismatchMessage = QStringLiteral("下载文件校验不匹配，为避免损坏请重新下载。");
const QString kDoneTitle = QStringLiteral("下载完成");
const QString kDoneMessage = QStringLiteral("安装包已保存到：\n%1\n\n请先退出当前程序，解压文件后覆盖安装目录即可完成更新。");
const QString kFailedTitle = QStringLiteral("下载失败");
const QString kFailedPrefix = QStringLiteral("失败原因：");
const QString kPromptButton = QStringLiteral("知道了");

constexpr std::chrono::milliseconds kTransferTimeout{10000};
constexpr std::chrono::milliseconds kDownloadingNoticeDuration{2000};

std::optional<qint64> installedBuildNumber()
{
    bool ok = false;
    const qint64 build = PackageInfo::current().buildNumber.toLongLong(&ok);
    return ok ? std::optional<qint64>(build) : std::nullopt;
}

void logFailure(const QString& prefix, std::exception_ptr error)
{
    qCDebug(lcUpdates).noquote() << prefix + errorText(error);
}

} // namespace

bool AppUpdateService::Scope::isMounted() const
{
    return !container.isNull() && !overlays.isNull();
}

QCoro::Task<> AppUpdateService::checkAtStartup(PageContext context)
{
    Scope scope{context.container, context.overlays};
    try {
        if (!scope.isMounted()) {
            co_return;
        }
        std::shared_ptr<Preferences> preferences = scope.container->read(preferencesProvider);
        UpdateCheckOptions options;
        options.ignoredCode = preferences->updateIgnoredCode();
        options.onIgnore = [preferences](qint64 code) { preferences->setUpdateIgnoredCode(code); };
        QCoro::Task<> check = runCheck(scope, std::move(options));
        co_await std::move(check);
    } catch (...) {
        logFailure(kStartupFailedLog, std::current_exception());
    }
}

QCoro::Task<> AppUpdateService::checkForUpdate(PageContext context, UpdateCheckOptions options)
{
    Scope scope{context.container, context.overlays};
    QCoro::Task<> check = runCheck(scope, std::move(options));
    co_await std::move(check);
}

QCoro::Task<VersionManifest> AppUpdateService::fetchVersion(Scope scope)
{
    if (!scope.container) {
        throw StateError(QStringLiteral("应用已关闭"));
    }
    const AppConfig config = scope.container->read(appConfigProvider);
    TransferLimits limits;
    limits.send = kTransferTimeout;
    limits.receive = kTransferTimeout;
    HttpHeaders headers;
    headers.set("Accept", "application/json");
    std::shared_ptr<HttpClient> client =
        createPlainHttpClient(config.origin().toString(QUrl::FullyEncoded), limits, std::move(headers));
    QCoro::Task<HttpResponse> request = client->get(kVersionFilePath);
    const HttpResponse response = co_await std::move(request);
    co_return VersionManifest::fromBody(response.body);
}

QCoro::Task<> AppUpdateService::runCheck(Scope scope, UpdateCheckOptions options)
{
    try {
        const std::optional<qint64> installed = installedBuildNumber();
        QCoro::Task<VersionManifest> fetch = fetchVersion(scope);
        const VersionManifest manifest = co_await std::move(fetch);

        if (!manifest.latestVersionCode) {
            if (options.manual && scope.isMounted()) {
                toast(scope, kUpToDate);
            }
            co_return;
        }
        const qint64 latest = *manifest.latestVersionCode;
        // A build number that is not a number makes any published code newer.
        if (installed && *installed >= latest) {
            if (options.manual && scope.isMounted()) {
                toast(scope, kUpToDate);
            }
            co_return;
        }
        if (!manifest.forceUpdate && options.ignoredCode == latest) {
            co_return;
        }
        if (!scope.isMounted()) {
            co_return;
        }

        DialogOptions dialogOptions;
        dialogOptions.barrierDismissible = !manifest.forceUpdate;
        auto* dialog = new UpdateDialog(manifest.latestVersionName, manifest.updateLog, manifest.forceUpdate);
        QCoro::Task<std::optional<UpdateChoice>> shown = scope.overlays->showDialogFor<UpdateChoice>(dialog, dialogOptions);
        const std::optional<UpdateChoice> choice = co_await std::move(shown);
        if (choice == UpdateChoice::later) {
            if (options.onIgnore) {
                options.onIgnore(latest);
            }
        } else if (choice == UpdateChoice::updateNow) {
            // Runs on by itself; the check ends here.
            doDownload(scope, manifest.windows);
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logFailure(kCheckFailedLog, error);
        if (options.manual && scope.isMounted()) {
            toast(scope, kCheckFailed);
        }
    }
}

void AppUpdateService::toast(const Scope& scope, const QString& text)
{
    if (scope.overlays) {
        scope.overlays->showSnackBar(text);
    }
}

QCoro::Task<> AppUpdateService::prompt(Scope scope, QString title, QString message)
{
    if (!scope.overlays) {
        co_return;
    }
    std::vector<AlertAction> actions{AlertAction{kPromptButton, ButtonVariant::Text, true}};
    QCoro::Task<std::optional<std::any>> shown = showAlertDialog(*scope.overlays, title, message, std::move(actions));
    co_await std::move(shown);
}

QCoro::Task<> AppUpdateService::doDownload(Scope scope, Json windows)
{
    QCoro::Task<> download = downloadAndPrompt(scope, std::move(windows));
    co_await std::move(download);
}

QCoro::Task<> AppUpdateService::downloadAndPrompt(Scope scope, Json windows)
{
    PackageSource source;
    QString folder;
    try {
        source = PackageSource::fromJson(windows);
        if (source.downloadUrl.isEmpty()) {
            toast(scope, kNoDownloadLink);
            co_return;
        }
        folder = PlatformFolders::instance()->support();
        if (folder.isEmpty()) {
            throw StateError(QStringLiteral("找不到应用支持文件夹"));
        }
    } catch (...) {
        // Nothing to download into, or no usable package entry: the step ends without a message.
        logFailure(kCheckFailedLog, std::current_exception());
        co_return;
    }

    if (PackageDownload::isRunning()) {
        // One download at a time: the learner is told the one that is already running.
        if (scope.isMounted()) {
            scope.overlays->showSnackBar(kDownloadingPrefix + PackageDownload::runningFileName() + kDownloadingSuffix,
                                         SnackBarOptions{kDownloadingNoticeDuration, std::nullopt});
        }
        co_return;
    }

    std::exception_ptr failure;
    try {
        const QUrl url(source.downloadUrl, QUrl::StrictMode);
        if (!url.isValid()) {
            throw ArgumentError(QStringLiteral("下载链接无效"));
        }
        if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
            throw ArgumentError(QStringLiteral("下载链接必须是 https 地址"));
        }
        const std::optional<QString> fileName = packageFileName(url);
        if (!fileName) {
            throw ArgumentError(QStringLiteral("下载链接中没有有效的文件名"));
        }
        const QString target = QDir(folder).filePath(*fileName);
        if (scope.isMounted()) {
            scope.overlays->showSnackBar(kDownloadingPrefix + *fileName + kDownloadingSuffix,
                                         SnackBarOptions{kDownloadingNoticeDuration, std::nullopt});
        }
        QCoro::Task<PackageDownload::Outcome> run = PackageDownload::run(url, folder, *fileName, source.md5);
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
        reveal(scope, folder);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && scope.isMounted()) {
        logFailure(kFailedPrefix, failure);
        QCoro::Task<> shown = prompt(scope, kFailedTitle, kFailedPrefix + errorText(failure));
        co_await std::move(shown);
    }
}

void AppUpdateService::reveal(const Scope& scope, const QString& folder)
{
    std::shared_ptr<platform::FileExplorer> explorer =
        scope.container ? scope.container->read(fileExplorerProvider) : nullptr;
    if (!explorer || !explorer->reveal(folder)) {
        throw StateError(QStringLiteral("无法打开文件夹：") + QDir::toNativeSeparators(folder));
    }
}

} // namespace kestrine
