#pragma once

#include <QByteArray>
#include <QString>

namespace kestrine {

// Writes `bytes` as the whole content of `path`: into a new file beside it, then renamed over the
// old one, so a reader sees the old content or the new one, never a half-written file, and a failed
// write leaves no trace. Unlike QSaveFile it does not wait for the disk (no fsync): meant for files
// that can be made again, written by the hundred (chapters and pictures of a book). Throws a
// std::runtime_error on failure.
void replaceFileContents(const QString& path, const QByteArray& bytes);

} // namespace kestrine
