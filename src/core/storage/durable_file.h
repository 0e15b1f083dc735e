#pragma once

#include <QByteArray>
#include <QString>

// writeFileDurably, the durable write these stores use, is declared beside the fast one.
#include "core/storage/file_replace.h"

#include <optional>

namespace kestrine {

// Blocking file steps of the stores that keep their own small files (call them on a worker).
// Failures throw FileSystemError with the path and the system's explanation.

// Creates `folder` with any missing parents.
void makeFolder(const QString& folder);
// The whole content of the file at `path`; a missing or unreadable file throws.
QByteArray readWholeFile(const QString& path);
// The whole content of the regular file at `path`, or none when there is no file there.
std::optional<QByteArray> readFileIfPresent(const QString& path);

} // namespace kestrine
