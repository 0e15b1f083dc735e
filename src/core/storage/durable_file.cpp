#include "core/storage/durable_file.h"

#include "core/errors/file_system_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kestrine {

void makeFolder(const QString& folder)
{
    if (!QDir().mkpath(folder)) {
        throw FileSystemError(QStringLiteral("Creation failed"), folder);
    }
}

void writeFileDurably(const QString& path, const QByteArray& bytes)
{
    makeFolder(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw FileSystemError::of(QStringLiteral("Cannot open file"), file);
    }
    if (file.write(bytes) != bytes.size()) {
        const FileSystemError error = FileSystemError::of(QStringLiteral("Cannot write file"), file);
        file.cancelWriting();
        throw error;
    }
    if (!file.commit()) {
        throw FileSystemError::of(QStringLiteral("Cannot write file"), file);
    }
}

std::optional<QByteArray> readFileIfPresent(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    return readWholeFile(path);
}

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError::of(QStringLiteral("Cannot open file"), file);
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemError::of(QStringLiteral("Cannot read file"), file);
    }
    return bytes;
}

} // namespace kestrine
