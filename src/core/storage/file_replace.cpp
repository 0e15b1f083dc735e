/*
 * Replaces the whole content of a file by filling a temporary one and moving it over the target.
 * The bytes and text writers share one template, which handles naming, renaming and cleanup, while
 * their callbacks only fill the open file. The durable writer goes through QSaveFile instead and
 * reports failure with another exception type.
 */
#include "core/storage/file_replace.h"

#include "core/errors/file_system_error.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringEncoder>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kestrine {

namespace {

// Writes what `write` puts into the file as the whole content of `path` (replaceFileContents).
// `write` returns false when the file took less than it was given.
template <class Write> void fileReplaceWith(const QString& path, Write&& write)
{
    // Staying in the target's folder keeps the rename on one volume, and the random suffix keeps
    // writers of the same path apart. NewOnly below fails on a name already taken rather than
    // overwriting it.
    const QString temporary
        = path + QStringLiteral(".part-") + QString::number(QRandomGenerator::global()->generate64(), 16);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    // Flushing brings out write errors still hidden in the buffer, and Windows needs the file
    // closed before the rename.
    const bool written = write(file) && file.flush();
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
    // Failed writes and failed renames both end here; `error` is set only by the rename, which
    // selects the message.
    QFile::remove(temporary);
    throw std::runtime_error("cannot write " + path.toStdString()
        + (error ? ": " + error.message() : ": " + file.errorString().toStdString()));
}

} // namespace

void replaceFileContents(const QString& path, const QByteArray& bytes)
{
    fileReplaceWith(path, [&bytes](QFile& file) { return file.write(bytes) == bytes.size(); });
}

void replaceFileText(const QString& path, QStringView text)
{
    fileReplaceWith(path, [text](QFile& file) {
        // Each piece is encoded as QString::toUtf8 encodes it, and never ends inside a surrogate pair.
        constexpr qsizetype kPiece = 16 * 1024;
        QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QByteArray buffer(encoder.requiredSpace(std::min(kPiece, text.size())), Qt::Uninitialized);
        for (qsizetype at = 0; at < text.size();) {
            qsizetype piece = std::min(kPiece, text.size() - at);
            // With a high surrogate at index 16383 of a 20000-unit text, the first piece shrinks
            // to 16383 units and the pair opens the second. The last piece is never shortened: a
            // lone surrogate there would leave a piece of 0 and an endless loop.
            if (at + piece < text.size() && text.at(at + piece - 1).isHighSurrogate()) {
                --piece;
            }
            const char* const end = encoder.appendToBuffer(buffer.data(), text.mid(at, piece));
            const qint64 size = end - buffer.data();
            if (file.write(buffer.data(), size) != size) {
                return false;
            }
            at += piece;
        }
        return true;
    });
}

void writeFileDurably(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw FileSystemError::of(QStringLiteral("Cannot open file"), file);
    }
    if (file.write(bytes) != bytes.size()) {
        // The error is captured first because cancelWriting sets an error of its own.
        const FileSystemError error = FileSystemError::of(QStringLiteral("Cannot write file"), file);
        file.cancelWriting();
        throw error;
    }
    if (!file.commit()) {
        throw FileSystemError::of(QStringLiteral("Cannot write file"), file);
    }
}

} // namespace kestrine
