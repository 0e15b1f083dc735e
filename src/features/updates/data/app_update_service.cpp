/*
 * Carries an update from the version file to a package on disk in separate steps that the caller
 * strings together. `check` fetches the manifest and lets `evaluate` judge it; `prepare` turns a
 * chosen source and the folder from `downloadFolder` into a request; `download` hands that request
 * to PackageDownload, and `reveal` opens the folder. The service keeps no state between these
 * calls, and failures leave as exceptions.
 */
#include "features/updates/data/app_update_service.h"

#include "core/config/package_info.h"
#include "core/errors/app_failure.h"
#include "core/network/network_providers.h"
#include "core/storage/stores.h"
#include "platform/file_explorer.h"

#include <QDir>

namespace kestrine {

const QString AppUpdateService::kVersionFilePath = QStringLiteral("/uploads/ver/version.json");

namespace {
// Applies to sending and to receiving separately, below the 60-second deadline on the whole
// exchange.
constexpr std::chrono::milliseconds kVersionFileTimeout { 10000 };
} // namespace

AppUpdateService::AppUpdateService(QString origin, QString supportFolder,
    std::shared_ptr<platform::FileExplorer> explorer, std::shared_ptr<Clock> clock, PackageLimits packageLimits)
    : _origin(std::move(origin))
    , _supportFolder(std::move(supportFolder))
    , _explorer(std::move(explorer))
    , _clock(std::move(clock))
    , _packageLimits(packageLimits)
{
}

// Text that is empty or not a number gives no value rather than 0, so that `evaluate` can tell an
// unknown build from a real one.
std::optional<qint64> AppUpdateService::installedBuildNumber()
{
    bool ok = false;
    const qint64 build = PackageInfo::current().buildNumber.toLongLong(&ok);
    return ok ? std::optional<qint64>(build) : std::nullopt;
}

QCoro::Task<UpdateStatus> AppUpdateService::check(std::optional<qint64> ignoredCode) const
{
    TransferLimits limits;
    limits.send = kVersionFileTimeout;
    limits.receive = kVersionFileTimeout;
    limits.overall = kVersionFileDeadline;
    HttpHeaders headers;
    headers.set("Accept", "application/json");
    std::shared_ptr<HttpClient> client
        = createPlainHttpClient(_origin, limits, kMaxVersionFileBytes, std::move(headers), _clock);
    QCoro::Task<HttpResponse> request = client->get(kVersionFilePath);
    // Members are used only before this wait; afterwards the work needs just the response, the
    // static functions and the coroutine's own copy of `ignoredCode`.
    const HttpResponse response = co_await std::move(request);
    co_return evaluate(VersionManifest::fromBody(response.body), installedBuildNumber(), ignoredCode);
}

// With build 41 installed and 42 published, the answer is available; if 42 was put off it is
// ignored, unless the manifest forces the update. Putting off 42 does not silence 43, because only
// an equal code counts.
UpdateStatus AppUpdateService::evaluate(
    VersionManifest manifest, std::optional<qint64> installedBuild, std::optional<qint64> ignoredCode)
{
    UpdateStatus status;
    // Copied out first, because the next line moves the manifest away.
    const std::optional<qint64> latest = manifest.latestVersionCode;
    status.manifest = std::move(manifest);
    // A build number that is not a number makes any published code newer.
    if (!latest || (installedBuild && *installedBuild >= *latest)) {
        status.kind = UpdateStatus::Kind::upToDate;
    } else if (!status.manifest.forceUpdate && ignoredCode == latest) {
        status.kind = UpdateStatus::Kind::ignored;
    } else {
        status.kind = UpdateStatus::Kind::available;
    }
    return status;
}

// Only names the folder; PackageDownload::run creates it when a download starts.
QString AppUpdateService::downloadFolder() const
{
    if (_supportFolder.isEmpty()) {
        throw StateError(QStringLiteral("找不到应用支持文件夹"));
    }
    // The packages' own folder inside the support folder, so that a package's name can never
    // replace a file the program keeps there (the preferences, for one).
    return Stores::updates.in(_supportFolder);
}

// Touches neither network nor disk, so a bad address is reported before any transfer starts.
// Strict parsing rejects a malformed address instead of repairing it. The MD5 text passes through
// unchecked, and an empty one means that the download is not compared with a digest.
PackageRequest AppUpdateService::prepare(const PackageSource& source, const QString& folder) const
{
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
    return PackageRequest { url, *fileName, folder, Stores::updatePackage.in(folder, *fileName), source.md5 };
}

QCoro::Task<PackageDownload::Outcome> AppUpdateService::download(PackageRequest request) const
{
    // `target` is not passed on: `run` works it out again from the folder and file name through
    // the same Stores entry, so the two agree.
    return PackageDownload::run(std::move(request.url), std::move(request.folder), std::move(request.fileName),
        std::move(request.md5), _clock, _packageLimits);
}

void AppUpdateService::reveal(const QString& folder) const
{
    // The null test has to come first; a missing explorer then ends in the same error as one that
    // fails to open the folder.
    if (!_explorer || !_explorer->reveal(folder)) {
        throw StateError(QStringLiteral("无法打开文件夹：") + QDir::toNativeSeparators(folder));
    }
}

} // namespace kestrine
