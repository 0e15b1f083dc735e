/*
 * Keeps a markdown copy per article in a folder derived from its sync id. Paths are worked out by
 * articleStoreFolder, which refuses an id that names no folder with an ArgumentError. Reading and
 * writing reach the file through contentMdFile and articleDir, which create the folder, whereas
 * replaceContentIfPresent works out the path itself and creates nothing. The file work is handed
 * to a worker, and its lambdas hold paths and bytes by value, since they run apart from the
 * coroutine.
 */
#include "features/sync/data/article_file_store.h"

#include "core/async/run_on_worker.h"
#include "core/errors/app_failure.h"
#include "core/errors/file_system_error.h"
#include "core/storage/app_paths.h"
#include "core/storage/file_replace.h"
#include "core/text/encoding.h"

#include <QDir>
#include <QFile>

namespace kestrine {

namespace {

// Enough to keep apart the ids of one library that look alike once made safe.
constexpr int kArticleFolderDigestDigits = 8;

QString articleStoreFolder(const QString& articles, const QString& syncId)
{
    if (!ArticleFileStore::namesFolder(syncId)) {
        throw ArgumentError(QStringLiteral("同步标识无效：") + syncId);
    }
    const QString path = Stores::articleFolder.in(articles, ArticleFileStore::folderName(syncId));
    if (path.isEmpty()) {
        throw ArgumentError(QStringLiteral("同步标识无效：") + syncId);
    }
    return path;
}

void articleStoreMakeFolder(const QString& folder)
{
    if (!QDir().mkpath(folder)) {
        throw FileSystemError(QStringLiteral("Creation failed"), folder);
    }
}

// None means only that the file is missing; an empty file gives an empty text, and a failed open,
// a read error or bytes that aren't valid UTF-8 throw.
std::optional<QString> articleStoreRead(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError::of(QStringLiteral("Cannot open file"), file);
    }
    const QByteArray bytes = file.readAll();
    // readAll gives no sign of failure in its result, so the file's error is asked for; without
    // this a cut-off read could pass as the whole text.
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemError::of(QStringLiteral("Cannot read file"), file);
    }
    std::optional<QString> text = text::decodeUtf8Strict(bytes);
    if (!text) {
        throw FileSystemError(QStringLiteral("Failed to decode data using encoding 'utf-8'"), path);
    }
    return text;
}

} // namespace

QString syncIdSuffixedName(const QString& id, int digestDigits)
{
    return AppPaths::toSafeName(id) + QLatin1Char('-') + AppPaths::digestName(id, digestDigits);
}

QString ArticleFileStore::folderName(const QString& syncId)
{
    // If "a:b" has the safe form "a_b", it is stored as "a_b-" and 8 digits, while the id "a_b"
    // keeps its plain name, so the two don't share a folder.
    return AppPaths::toSafeName(syncId) == syncId ? syncId : syncIdSuffixedName(syncId, kArticleFolderDigestDigits);
}

bool ArticleFileStore::namesFolder(const QString& syncId)
{
    return !syncId.isEmpty() && syncId != QStringLiteral(".") && syncId != QStringLiteral("..")
        && !syncId.contains(QLatin1Char('/')) && !syncId.contains(QLatin1Char('\\'));
}

QCoro::Task<QString> ArticleFileStore::articleDir(std::shared_ptr<AppPaths> paths, QString syncId)
{
    auto resolving = paths->articles();
    const QString articles = co_await std::move(resolving);
    const QString folder = articleStoreFolder(articles, syncId);
    auto making = runOnWorker([folder] { articleStoreMakeFolder(folder); });
    co_await std::move(making);
    co_return folder;
}

QCoro::Task<QString> ArticleFileStore::contentMdFile(std::shared_ptr<AppPaths> paths, QString syncId)
{
    auto making = articleDir(std::move(paths), syncId);
    const QString folder = co_await std::move(making);
    co_return Stores::articleContent.in(folder);
}

QCoro::Task<std::optional<QString>> ArticleFileStore::readContent(std::shared_ptr<AppPaths> paths, QString syncId)
{
    // Asked first because contentMdFile throws for such an id, while a read is to give none.
    if (!namesFolder(syncId)) {
        co_return std::nullopt;
    }
    auto locating = contentMdFile(std::move(paths), syncId);
    const QString path = co_await std::move(locating);
    auto reading = runOnWorker([path] { return articleStoreRead(path); });
    co_return co_await std::move(reading);
}

QCoro::Task<> ArticleFileStore::writeContent(std::shared_ptr<AppPaths> paths, QString syncId, QString text)
{
    auto locating = contentMdFile(std::move(paths), syncId);
    const QString path = co_await std::move(locating);
    auto writing = runOnWorker([path, bytes = text.toUtf8()] { writeFileDurably(path, bytes); });
    co_await std::move(writing);
}

QCoro::Task<bool> ArticleFileStore::replaceContentIfPresent(
    std::shared_ptr<AppPaths> paths, QString syncId, QString text)
{
    if (!namesFolder(syncId)) {
        co_return false;
    }
    auto resolving = paths->articles();
    const QString articles = co_await std::move(resolving);
    const QString path = Stores::articleContent.in(articleStoreFolder(articles, syncId));
    auto writing = runOnWorker([path, bytes = text.toUtf8()] {
        // Checked in the same job as the write, right before it; writing without it would create a
        // copy where there was none.
        if (!QFile::exists(path)) {
            return false;
        }
        writeFileDurably(path, bytes);
        return true;
    });
    co_return co_await std::move(writing);
}

} // namespace kestrine
