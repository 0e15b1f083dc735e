#pragma once

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace kestrine {

class Clock;

// The MD5 digest of the whole file as lower-case hex; an unreadable file fails with a StateError.
QString md5OfFile(const QString& path);
// The same, read on a worker thread; its failure arrives as that StateError.
QCoro::Task<QString> md5OfFileInBackground(QString path);

// The largest package taken: room for the installer to grow many times over, never a disk filled.
inline constexpr qint64 kMaxPackageBytes = qint64(512) << 20;
// The whole download ends by then, however steadily it trickles: a line of 0.6 Mbit/s still brings a
// package at its bound within it.
inline constexpr std::chrono::milliseconds kPackageDeadline = std::chrono::hours(2);

// What one package download may take, in bytes and in time.
struct PackageLimits {
    qint64 maxBytes = kMaxPackageBytes;
    std::chrono::milliseconds deadline = kPackageDeadline;
};

// Downloads the installer package into a folder. Only one download runs at a time in the process.
// The body goes to "<name>.part" first and takes the package's name only once it arrived whole and
// its digest (when one is given) matched. A package that fails, passes its bound or its deadline, or
// does not match its digest leaves no file behind: a corrupt or foreign package is never kept where
// the learner would install it from.
class PackageDownload final {
public:
    enum class Outcome { saved, digestMismatch };

    PackageDownload() = delete;

    // Whether a download is under way, and the name of its package.
    static bool isRunning();
    static QString runningFileName();

    // The address must be https; ArgumentError otherwise. `fileName` comes from packageFileName().
    // A package longer than `packageLimits.maxBytes` fails with a StateError that says so, as soon
    // as it passes the bound; one still coming in at its deadline fails as a receive timeout. Other
    // transfer failures are rethrown as they come. The time limits run on `clock` (the system's when
    // none is given).
    static QCoro::Task<Outcome> run(QUrl url, QString folder, QString fileName, QString expectedMd5,
        std::shared_ptr<Clock> clock = nullptr, PackageLimits packageLimits = {});
};

} // namespace kestrine
