#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace kestrine {

// Writes `bytes` as the whole content of `path`: into a new file beside it, then renamed over the
// old one, so a reader sees the old content or the new one, never a half-written file, and a failed
// write leaves no trace. Unlike QSaveFile it does not wait for the disk (no fsync): meant for files
// that can be made again, written by the hundred (chapters and pictures of a book). Throws a
// std::runtime_error on failure.
void replaceFileContents(const QString& path, const QByteArray& bytes);
// The same with `text` written as UTF-8, encoded a piece at a time into one small buffer: a long
// text is never held a second time as its bytes.
void replaceFileText(const QString& path, QStringView text);

// Writes `bytes` as the whole content of `path` the safe way for files that cannot be made again
// (note texts, attachments): a temporary file in the same folder, flushed to disk, then renamed over
// the old one, so a full disk or a crash keeps the previous content. The folder must exist. Throws
// a FileSystemError on failure.
void writeFileDurably(const QString& path, const QByteArray& bytes);

} // namespace kestrine
