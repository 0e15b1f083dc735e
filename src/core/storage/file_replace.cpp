#include "core/storage/file_replace.h"

#include "core/errors/file_system_error.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kestrine {

void replaceFileContents(const QString& path, const QByteArray& bytes)
{
    const QString temporary
        = path + QStringLiteral(".part-") + QString::number(QRandomGenerator::global()->generate64(), 16);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    std::error_code error;
    if (written && file.error() == QFileDevice::NoError) {
        // Replaces an existing file in one step on every platform we ship to.
        std::filesystem::rename(
            std::filesystem::path(temporary.toStdU16String()), std::filesystem::path(path.toStdU16String()), error);
        if (!error) {
            return;
        }
    }
    QFile::remove(temporary);
    throw std::runtime_error("cannot write " + path.toStdString()
        + (error ? ": " + error.message() : ": " + file.errorString().toStdString()));
}

void writeFileDurably(const QString& path, const QByteArray& bytes)
{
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

} // namespace kestrine
