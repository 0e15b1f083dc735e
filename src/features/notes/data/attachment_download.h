#pragma once

#include <QByteArray>
#include <QString>

namespace kestrine {

// Copies of a note's attachments in the downloads folder. A copy never replaces a file: it takes
// the first free name of a numbering and is created as a new file, so two saves at once, or a file
// put there meanwhile by someone else, are never overwritten.

// The name a copy takes: the attachment's name after its last "/" or "\", so the copy lands
// directly inside the folder.
QString attachmentDownloadBaseName(const QString& fileName);

// The n-th candidate (n >= 1) for `name`: "<stem>_<n>.<ext>" split at the last ".", or
// "<name>_<n>" when the name has no "." or only a leading one.
QString attachmentDownloadCandidate(const QString& name, int n);

// Writes `bytes` into `folder` under `fileName`'s base name, or the first numbered candidate that
// is free, and returns the path written. Throws an ArgumentError for a base name that is empty,
// "." or "..", and a FileSystemError when the file cannot be created or written (a partly written
// copy is removed). Blocks: run it off the UI thread.
QString writeAttachmentDownload(const QString& folder, const QString& fileName, const QByteArray& bytes);

} // namespace kestrine
