#include "core/storage/file_replace.h"

#include <QFile>
#include <QRandomGenerator>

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

} // namespace kestrine
