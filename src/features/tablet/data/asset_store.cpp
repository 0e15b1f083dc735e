/*
 * Maps asset keys to files in one owner's folder and does the disk work on a worker. `put`, `read`
 * and `remove` each await `filePath` first, so a bad owner, a malformed key or an absent storage
 * root stops them before any asset file is touched. `put` makes the key that later calls must hand
 * back.
 */
#include "features/tablet/data/asset_store.h"

#include "core/async/run_on_worker.h"
#include "core/errors/app_failure.h"
#include "core/errors/file_system_error.h"
#include "core/identity/learner.h"
#include "core/storage/app_paths.h"
#include "core/storage/durable_file.h"
#include "core/text/text_util.h"

#include <QFile>
#include <QRegularExpression>

namespace kestrine {

namespace {

const QString kAssetBadPath = QStringLiteral("附件路径无效");

} // namespace

bool FileAssetStore::isValidKey(const QString& key)
{
    // "\z", not "$": PCRE2's "$" would also accept a key followed by one line feed.
    static const QRegularExpression pattern(QStringLiteral("^[a-f0-9-]{36}\\.(png|jpg|pdf|json)\\z"));
    // Only the form is checked: upper-case hex or ".jpeg" fails, while a well-formed key may still
    // have no file.
    return pattern.match(key).hasMatch();
}

QCoro::Task<QString> FileAssetStore::filePath(QString key) const
{
    if (!Learner::ofOwnerId(_ownerId).isSignedIn() || !isValidKey(key) || !_paths) {
        throw ArgumentError(kAssetBadPath);
    }
    auto resolving = _paths->assets();
    const QString assets = co_await std::move(resolving);
    const QString folder = Stores::accountAssets.in(assets, _ownerId);
    auto making = runOnWorker([folder] { makeFolder(folder); });
    co_await std::move(making);
    co_return Stores::assetFile.in(assets, _ownerId, key);
}

QCoro::Task<QString> FileAssetStore::put(QByteArray bytes, QString extension)
{
    // The extension is not checked here: "gif" gives a key that `filePath` rejects, before
    // anything is written.
    const QString key = text::uuidV7() + QLatin1Char('.') + extension;
    auto resolving = filePath(key);
    const QString path = co_await std::move(resolving);
    auto writing = runOnWorker([path, bytes = std::move(bytes)] { writeFileDurably(path, bytes); });
    co_await std::move(writing);
    co_return key;
}

QCoro::Task<QByteArray> FileAssetStore::read(QString key)
{
    auto resolving = filePath(key);
    const QString path = co_await std::move(resolving);
    auto reading = runOnWorker([path] { return readWholeFile(path); });
    co_return co_await std::move(reading);
}

QCoro::Task<> FileAssetStore::remove(QString key)
{
    auto resolving = filePath(key);
    const QString path = co_await std::move(resolving);
    auto removing = runOnWorker([path] {
        QFile file(path);
        // The existence check is what makes removing the same key twice succeed; only a file that
        // is there and cannot be deleted throws.
        if (file.exists() && !file.remove()) {
            throw FileSystemError::of(QStringLiteral("Cannot delete file"), file);
        }
    });
    co_await std::move(removing);
}

} // namespace kestrine
