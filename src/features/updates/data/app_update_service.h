#pragma once

#include "features/updates/data/package_download.h"
#include "features/updates/data/version_manifest.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace kestrine {

namespace platform {
class FileExplorer;
}

// What the published version file means for this build.
struct UpdateStatus {
    enum class Kind {
        // Nothing newer is published (or the file names no build).
        upToDate,
        // A newer build that the learner put off and that is not mandatory.
        ignored,
        // A newer build to offer.
        available,
    };
    Kind kind = Kind::upToDate;
    VersionManifest manifest;
};

// A package ready to download: its checked https address, its plain file name and where it goes.
struct PackageRequest {
    QUrl url;
    QString fileName;
    QString folder;
    QString target;
    QString md5;
};

// Finds out whether a newer build has been published (the version file on the service's web host),
// downloads the Windows package into a folder of its own inside the application support folder,
// checks its MD5 digest and shows the folder. Shows nothing itself: it returns what it found and
// throws what failed; the update check's screens decide what the learner sees.
class AppUpdateService final {
public:
    static const QString kVersionFilePath;
    // The version file is a few hundred bytes of JSON; a larger answer is not one.
    static constexpr qint64 kMaxVersionFileBytes = qint64(1) << 20;
    // However steadily it trickles in, the version file has this long as a whole.
    static constexpr std::chrono::milliseconds kVersionFileDeadline { 60000 };
    // `origin` is the service's web host; `supportFolder` the application support folder (empty when
    // unknown); `explorer` may be null when the platform has none. The transfers' time limits run
    // on `clock` (the system's when none is given).
    AppUpdateService(QString origin, QString supportFolder, std::shared_ptr<platform::FileExplorer> explorer,
        std::shared_ptr<Clock> clock = nullptr, PackageLimits packageLimits = {});

    // Reads the version file and weighs it against the installed build and the code the learner
    // put off. Fails with the transfer's failure or a FormatError for a malformed file.
    QCoro::Task<UpdateStatus> check(std::optional<qint64> ignoredCode) const;
    static UpdateStatus evaluate(
        VersionManifest manifest, std::optional<qint64> installedBuild, std::optional<qint64> ignoredCode);
    // The installed build number; none when the version has no numeric build.
    static std::optional<qint64> installedBuildNumber();

    // Where packages are saved. Fails with a StateError when the support folder is unknown.
    QString downloadFolder() const;
    // Checks the package's address (https, a usable file name): ArgumentError otherwise.
    PackageRequest prepare(const PackageSource& source, const QString& folder) const;
    static bool isDownloading() { return PackageDownload::isRunning(); }
    static QString downloadingFileName() { return PackageDownload::runningFileName(); }
    // Transfer and file failures are rethrown as they come.
    QCoro::Task<PackageDownload::Outcome> download(PackageRequest request) const;
    // Shows `folder` in the system's file explorer; a StateError when it cannot.
    void reveal(const QString& folder) const;

private:
    QString _origin;
    QString _supportFolder;
    std::shared_ptr<platform::FileExplorer> _explorer;
    std::shared_ptr<Clock> _clock;
    PackageLimits _packageLimits;
};

} // namespace kestrine
