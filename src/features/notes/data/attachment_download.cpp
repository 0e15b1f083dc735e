/*
 * Saves bytes as a new file in a folder, stepping past names that are already taken. The given
 * name is first cut to its last path part and refused if nothing usable is left; numbered variants
 * are then tried until one opens as a new file. A failed write deletes what it had created, so the
 * folder holds either a whole copy or none from this call.
 */
#include "features/notes/data/attachment_download.h"

#include "core/errors/app_failure.h"
#include "core/errors/file_system_error.h"
#include "core/storage/stores.h"

#include <QFile>

#include <algorithm>

namespace kestrine {

namespace {

const QString kAttachmentDownloadBadName = QStringLiteral("附件文件名无效");
const QString kAttachmentDownloadCannotCreate = QStringLiteral("无法创建文件");
const QString kAttachmentDownloadCannotWrite = QStringLiteral("无法写入文件");
// Far beyond any real folder; only ends a numbering that can never find a free name.
constexpr int kAttachmentDownloadMaxTries = 100000;

} // namespace

QString attachmentDownloadBaseName(const QString& fileName)
{
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    return fileName.mid(slash + 1);
}

QString attachmentDownloadCandidate(const QString& name, int n)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString number = QLatin1Char('_') + QString::number(n);
    // A dot at index 0 starts the name rather than an extension: with n = 2, ".env" becomes
    // ".env_2", while "a.tar.gz" becomes "a.tar_2.gz".
    if (dot <= 0) {
        return name + number;
    }
    return name.left(dot) + number + name.mid(dot);
}

QString writeAttachmentDownload(const QString& folder, const QString& fileName, const QByteArray& bytes)
{
    const QString name = attachmentDownloadBaseName(fileName);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) {
        throw ArgumentError(kAttachmentDownloadBadName);
    }
    for (int n = 0; n <= kAttachmentDownloadMaxTries; ++n) {
        const QString target = Stores::download.in(folder, n == 0 ? name : attachmentDownloadCandidate(name, n));
        if (QFile::exists(target)) {
            continue;
        }
        QFile file(target);
        // NewOnly makes the open itself refuse an existing file, which the look above cannot
        // guarantee. If the target still does not exist after a failed open, another number would
        // not help, so the loop ends with the error.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFile::exists(target)) {
                // Taken between the look and the open: the next name.
                continue;
            }
            throw FileSystemError::of(kAttachmentDownloadCannotCreate, file);
        }
        // flush() pushes buffered bytes out, so a full disk shows up here and not in close(),
        // whose result nobody reads.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            // Captured before close() and remove(), which can reset the error held by the file.
            const FileSystemError failure = FileSystemError::of(kAttachmentDownloadCannotWrite, file);
            file.close();
            file.remove();
            throw failure;
        }
        file.close();
        return target;
    }
    throw FileSystemError(kAttachmentDownloadCannotCreate, Stores::download.in(folder, name));
}

} // namespace kestrine
