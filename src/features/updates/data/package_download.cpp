/*
 * Downloads one package at a time into a part file, compares its MD5 digest if one was given, and
 * only then moves it to its final name. A process-wide slot records the running download for
 * `isRunning` and `runningFileName`. Two guards undo the temporary state on every way out, whether
 * by return or exception: one frees the slot, the other deletes the part file.
 */
#include "features/updates/data/package_download.h"

#include "core/async/run_on_worker.h"
#include "core/errors/app_failure.h"
#include "core/network/network_providers.h"
#include "core/storage/stores.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <memory>

namespace kestrine {

namespace {

constexpr std::chrono::milliseconds kTransferTimeout { 10000 };
const QString kPackageTooLarge = QStringLiteral("安装包超过 %1 MB，已停止下载");

struct DownloadSlot {
    bool running = false;
    QString fileName;
};

// One instance for the whole process, created on first use. Its fields have no lock, so they must
// be used from one thread only.
DownloadSlot& slot()
{
    static DownloadSlot instance;
    return instance;
}

// Frees the one download slot when the download ends, however it ends.
class SlotGuard final {
public:
    // Takes the slot without looking whether it is free; the caller has to test `running` first,
    // or this would overwrite the entry of another download.
    explicit SlotGuard(QString fileName)
    {
        slot().running = true;
        slot().fileName = std::move(fileName);
    }
    ~SlotGuard()
    {
        slot().running = false;
        slot().fileName.clear();
    }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;
};

// Removes the part file unless the download got through.
class PartFileGuard final {
public:
    explicit PartFileGuard(QString path)
        : _path(std::move(path))
    {
    }
    ~PartFileGuard()
    {
        if (!_kept) {
            QFile::remove(_path);
        }
    }
    void keep() { _kept = true; }
    PartFileGuard(const PartFileGuard&) = delete;
    PartFileGuard& operator=(const PartFileGuard&) = delete;

private:
    QString _path;
    bool _kept = false;
};

} // namespace

// Returns lower-case hex, which the comparison in `run` relies on. The file is read in pieces of
// at most 64 KiB, so memory use does not grow with its size.
QString md5OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw StateError(QStringLiteral("无法读取文件：") + file.errorString());
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    while (true) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0) {
            throw StateError(QStringLiteral("无法读取文件：") + file.errorString());
        }
        if (read == 0) {
            break;
        }
        // Only the bytes just read are hashed; a short last piece leaves older data in the rest of
        // the buffer.
        hash.addData(QByteArrayView(buffer.constData(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QCoro::Task<QString> md5OfFileInBackground(QString path)
{
    // The lambda owns its path, so the worker never refers to a string of the caller's.
    return runOnWorker([path = std::move(path)] { return md5OfFile(path); });
}

bool PackageDownload::isRunning()
{
    return slot().running;
}

QString PackageDownload::runningFileName()
{
    return slot().fileName;
}

QCoro::Task<PackageDownload::Outcome> PackageDownload::run(QUrl url, QString folder, QString fileName,
    QString expectedMd5, std::shared_ptr<Clock> clock, PackageLimits packageLimits)
{
    // Nothing waits between this test and the SlotGuard below, so two calls on one thread cannot
    // both find the slot free. A refused call throws before it has a guard and leaves the running
    // download's entry alone.
    if (slot().running) {
        throw StateError(QStringLiteral("安装包正在下载中"));
    }
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty()) {
        throw ArgumentError(QStringLiteral("下载链接必须是 https 地址"));
    }
    const QString target = Stores::updatePackage.in(folder, fileName);
    const QString part = Stores::updatePackagePart.in(folder, fileName);
    if (target.isEmpty()) {
        throw ArgumentError(QStringLiteral("下载链接中没有有效的文件名"));
    }
    SlotGuard running(fileName);
    if (!QDir().mkpath(folder)) {
        throw StateError(QStringLiteral("无法创建文件夹：") + folder);
    }

    // Declared after the slot guard and so destroyed before it: the part file is gone before
    // another download, perhaps of the same name, can start.
    PartFileGuard partFile(part);
    TransferLimits limits;
    limits.send = kTransferTimeout;
    limits.receive = kTransferTimeout;
    limits.overall = packageLimits.deadline;
    std::shared_ptr<HttpClient> client
        = createPlainHttpClient(QString(), limits, packageLimits.maxBytes, {}, std::move(clock));
    try {
        QCoro::Task<HttpResponse> transfer = client->download(url.toString(QUrl::FullyEncoded), part);
        co_await std::move(transfer);
    } catch (const HttpException& error) {
        if (error.isBodyTooLarge()) {
            // Shifting by 20 turns bytes into whole MB for the message: 209715200 becomes 200.
            throw StateError(kPackageTooLarge.arg(packageLimits.maxBytes >> 20));
        }
        throw;
    }

    if (!expectedMd5.isEmpty()) {
        // An installer can be large: its digest is read off the UI thread.
        QCoro::Task<QString> reading = md5OfFileInBackground(part);
        const QString digest = co_await std::move(reading);
        // The expected digest may be in upper case, hence the lowering. A mismatch is an outcome,
        // not an exception; the guard deletes the part file, and a package saved earlier is still
        // untouched at this point.
        if (digest != expectedMd5.toLower()) {
            co_return Outcome::digestMismatch;
        }
    }
    // QFile::rename does not overwrite, so an earlier package of this name has to go first.
    if (QFile::exists(target) && !QFile::remove(target)) {
        throw StateError(QStringLiteral("无法替换文件：") + target);
    }
    if (!QFile::rename(part, target)) {
        throw StateError(QStringLiteral("无法保存文件：") + target);
    }
    partFile.keep();
    co_return Outcome::saved;
}

} // namespace kestrine
