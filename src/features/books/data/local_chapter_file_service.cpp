/*
 * Names, creates, writes and reads a book's chapter files below an epub folder. The paths come
 * from Stores. chapterDirIn creates the book's folder on each call, and both saving and reading go
 * through it, while chapterImagesPathIn and chapterImagePathIn only compute. A file name given by
 * the caller is checked before it becomes part of a path. readChapterFile is the asynchronous way
 * in: it awaits the epub folder, then runs readChapterFileIn on a worker.
 */
#include "features/books/data/local_chapter_file_service.h"

#include "core/async/run_on_worker.h"
#include "core/errors/app_failure.h"
#include "core/errors/file_system_error.h"
#include "core/storage/app_paths.h"
#include "core/storage/file_replace.h"
#include "core/text/encoding.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace kestrine {

namespace {

QString chapterFilesMakeDir(const QString& path)
{
    // mkpath also succeeds when the folder already exists, so this can be called again for the
    // same book.
    if (!QDir().mkpath(path)) {
        throw FileSystemError(QStringLiteral("Cannot create directory"), path);
    }
    return path;
}

void chapterFilesCheckName(const QString& fileName)
{
    if (!AppPaths::isSafeName(fileName)) {
        throw ArgumentError(QStringLiteral("章节文件名无效"));
    }
}

} // namespace

QString LocalChapterFileService::buildChapterFileName(int position)
{
    // Three is a minimum width, not a limit: 7 gives chapter_007.md and 1234 gives
    // chapter_1234.md.
    return QStringLiteral("chapter_%1.md").arg(position, 3, 10, QLatin1Char('0'));
}

QString LocalChapterFileService::chapterDirIn(const QString& epubFolder, qint64 materialId)
{
    return chapterFilesMakeDir(Stores::epubBook.in(epubFolder, materialId));
}

QString LocalChapterFileService::chapterImagesDirIn(const QString& epubFolder, qint64 materialId)
{
    chapterDirIn(epubFolder, materialId);
    return chapterFilesMakeDir(chapterImagesPathIn(epubFolder, materialId));
}

QString LocalChapterFileService::chapterImagesPathIn(const QString& epubFolder, qint64 materialId)
{
    return Stores::epubPictures.in(Stores::epubBook.in(epubFolder, materialId));
}

void LocalChapterFileService::saveChapterFileIn(
    const QString& epubFolder, qint64 materialId, int position, const QString& markdown)
{
    const QString dir = chapterDirIn(epubFolder, materialId);
    const QString path = Stores::epubChapter.in(dir, buildChapterFileName(position));
    try {
        replaceFileText(path, markdown);
    } catch (const std::runtime_error& e) {
        // Thrown again as another type so that the path travels with the original message.
        throw FileSystemError(QStringLiteral("Cannot write file"), path, QString::fromUtf8(e.what()));
    }
}

QString LocalChapterFileService::chapterImagePathIn(
    const QString& epubFolder, qint64 materialId, const QString& fileName)
{
    chapterFilesCheckName(fileName);
    return Stores::epubPicture.in(chapterImagesPathIn(epubFolder, materialId), fileName);
}

QString LocalChapterFileService::readChapterFileIn(
    const QString& epubFolder, qint64 materialId, const QString& fileName)
{
    chapterFilesCheckName(fileName);
    QFile file(Stores::epubChapter.in(chapterDirIn(epubFolder, materialId), fileName));
    // A missing chapter reads as empty text, while a file that exists but cannot be opened throws.
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            "cannot read " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
    }
    std::optional<QString> text = text::decodeUtf8Strict(file.readAll());
    if (!text) {
        throw FormatError(QStringLiteral("章节文件不是有效的 UTF-8 文本"));
    }
    return *std::move(text);
}

QCoro::Task<QString> LocalChapterFileService::readChapterFile(
    std::shared_ptr<AppPaths> paths, qint64 materialId, QString fileName)
{
    QCoro::Task<QString> resolving = paths->epub();
    const QString epub = co_await std::move(resolving);
    // The lambda holds copies, so the worker needs nothing from this coroutine's frame.
    QCoro::Task<QString> work
        = runOnWorker([epub, materialId, fileName] { return readChapterFileIn(epub, materialId, fileName); });
    co_return co_await std::move(work);
}

} // namespace kestrine
