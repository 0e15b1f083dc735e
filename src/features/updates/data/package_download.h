#pragma once

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class Clock;

// The MD5 digest of the whole file as lower-case hex; an unreadable file fails with a StateError.
QString md5OfFile(const QString& path);
// The same, read on a worker thread; its failure arrives as that StateError.
QCoro::Task<QString> md5OfFileInBackground(QString path);

// Downloads the installer package into a folder. Only one download runs at a time in the process.
// The body goes to "<name>.part" first and takes the package's name only once it arrived whole and
// its digest (when one is given) matched, so a failed or refused download leaves nothing under the
// package's name.
class PackageDownload final {
public:
    enum class Outcome { saved, digestMismatch };

    static const QString kPartSuffix;

    PackageDownload() = delete;

    // Whether a download is under way, and the name of its package.
    static bool isRunning();
    static QString runningFileName();

    // The address must be https; ArgumentError otherwise. `fileName` comes from packageFileName().
    // Transfer failures are rethrown as they come; the part file is removed on every failure. The
    // transfer's time limits run on `clock` (the system's when none is given).
    static QCoro::Task<Outcome> run(
        QUrl url, QString folder, QString fileName, QString expectedMd5, std::shared_ptr<Clock> clock = nullptr);
};

} // namespace kestrine
