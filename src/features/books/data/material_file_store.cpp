#include "features/books/data/material_file_store.h"

#include "core/errors/file_system_error.h"
#include "core/storage/app_paths.h"
#include "features/books/domain/picked_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrine {

namespace {

bool materialFilesIsFileInside(const QString& path, const QString& folder)
{
    return AppPaths::isInsideFolder(path, folder) && QFileInfo(path).isFile();
}

} // namespace

QString MaterialFileStore::copyInto(const QString& source, const QString& folder, qint64 nowMs)
{
    const QString name = pickedFileName(source);
    if (!QFileInfo(source).isFile()) {
        throw FileSystemError(QStringLiteral("Cannot copy file to '%1'").arg(folder), source,
            QStringLiteral("No such file or directory"));
    }
    QString target;
    for (qint64 ms = nowMs;; ++ms) {
        target = folder + QLatin1Char('/') + QString::number(ms) + QLatin1Char('_') + name;
        if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink()) {
            break;
        }
    }
    QFile file(source);
    if (!file.copy(target)) {
        throw FileSystemError(QStringLiteral("Cannot copy file to '%1'").arg(target), source, file.errorString());
    }
    return target;
}

bool MaterialFileStore::removeFileInside(const QString& path, const QString& folder)
{
    if (!materialFilesIsFileInside(path, folder)) {
        return false;
    }
    QFile file(path);
    if (!file.remove()) {
        throw FileSystemError::of(QStringLiteral("Cannot delete file"), file);
    }
    return true;
}

bool MaterialFileStore::removeChapterFolder(const QString& epubFolder, qint64 materialId)
{
    const QString folder = epubFolder + QLatin1Char('/') + QString::number(materialId);
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink() || !AppPaths::isInsideFolder(folder, epubFolder)) {
        return false;
    }
    return QDir(folder).removeRecursively();
}

std::optional<QString> MaterialFileStore::readableCover(const QString& path, const QString& coversFolder)
{
    return materialFilesIsFileInside(path, coversFolder) ? std::optional<QString>(path) : std::nullopt;
}

std::optional<QString> MaterialFileStore::readableChapterImage(
    const QString& path, const QString& epubFolder, qint64 materialId)
{
    const QString images = epubFolder + QLatin1Char('/') + QString::number(materialId) + QStringLiteral("/images");
    return materialFilesIsFileInside(path, images) ? std::optional<QString>(path) : std::nullopt;
}

} // namespace kestrine
