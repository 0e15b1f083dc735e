/*
 * Creates folders and reads whole files, turning failures into FileSystemError. The optional read
 * first tests for a regular file, then relies on the throwing read.
 */
#include "core/storage/durable_file.h"

#include "core/errors/file_system_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrine {

void makeFolder(const QString& folder)
{
    if (!QDir().mkpath(folder)) {
        throw FileSystemError(QStringLiteral("Creation failed"), folder);
    }
}

std::optional<QByteArray> readFileIfPresent(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    // A file that vanishes after the check above throws here instead of giving none.
    return readWholeFile(path);
}

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError::of(QStringLiteral("Cannot open file"), file);
    }
    QByteArray bytes = file.readAll();
    // readAll returns no failure of its own, so only the error state tells a failed read from an
    // empty file.
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemError::of(QStringLiteral("Cannot read file"), file);
    }
    return bytes;
}

} // namespace kestrine
