#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrine {

// Blocking file steps of the stores that keep their own small files (call them on a worker).
// Failures throw FileSystemError with the path and the system's explanation.

// Creates `folder` with any missing parents.
void makeFolder(const QString& folder);
// Writes `bytes` as the whole content of `path` through a temporary file in the same folder that is
// flushed to disk before it takes the name (QSaveFile): a crash or a full disk keeps the previous
// content. The folder is created when missing.
void writeFileDurably(const QString& path, const QByteArray& bytes);
// The whole content of the file at `path`; a missing or unreadable file throws.
QByteArray readWholeFile(const QString& path);
// The whole content of the regular file at `path`, or none when there is no file there.
std::optional<QByteArray> readFileIfPresent(const QString& path);

} // namespace kestrine
