/*
 * Copies, records and deletes the files that belong to materials, sharing no state but a lock
 * around the choice of names. A copy takes two steps: claimName reserves a free name by making an
 * empty file, then copyOver fills it; copyInto chains the two. An import's record is a text file
 * in the chapter folder: importRecords finds the records left there, and removeImport takes the
 * paths one of them named. Single deletions and the readable lookups share one check that a path
 * is a file in its folder.
 */
#include "features/books/data/material_file_store.h"

#include "core/errors/file_system_error.h"
#include "core/storage/app_paths.h"
#include "core/storage/file_replace.h"
#include "features/books/domain/picked_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace kestrine {

namespace {

QString materialFilesChapterFolder(const QString& epubFolder, qint64 materialId)
{
    return Stores::epubBook.in(epubFolder, materialId);
}

// The folder test comes first, so a path outside is refused whatever it names. A directory, or a
// path with nothing behind it, gives false as well.
bool materialFilesIsFileInside(const QString& path, const QString& folder)
{
    return AppPaths::isInsideFolder(path, folder) && QFileInfo(path).isFile();
}

void materialFilesRequireSource(const QString& source, const QString& target)
{
    if (!QFileInfo(source).isFile()) {
        throw FileSystemError(QStringLiteral("Cannot copy file to '%1'").arg(target), source,
            QStringLiteral("No such file or directory"));
    }
}

} // namespace

QString MaterialFileStore::claimName(const CopyName& copy, const QString& source, const QString& folder, qint64 nowMs,
    const std::function<void(const QString&)>& beforeMade)
{
    // Checked before a name is taken, so a missing source, or one that is a directory, leaves no
    // empty file behind.
    materialFilesRequireSource(source, folder);
    const QString name = pickedFileName(source);
    // Held until the empty file exists, which makes the search and the creation one step for all
    // threads. The mutex is not recursive: beforeMade must not call claimName or copyInto.
    static std::mutex naming;
    const std::lock_guard<std::mutex> lock(naming);
    QString target;
    // With nowMs 1000 and both 1000_a.epub and 1001_a.epub present, the third round settles on
    // 1002_a.epub.
    for (qint64 ms = nowMs;; ++ms) {
        target = copy.in(folder, ms, name);
        // exists() follows links and is false for one whose target is gone, so links are asked
        // about separately.
        if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink()) {
            break;
        }
    }
    // When this throws, no file has been made. When the creation below fails, the name told here
    // may belong to no file, which removeFileInside tolerates.
    if (beforeMade) {
        beforeMade(target);
    }
    QFile file(target);
    // NewOnly refuses a file that appeared since the check, for instance from another process, so
    // it is never overwritten; the call then fails and tries no further name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw FileSystemError(QStringLiteral("Cannot copy file to '%1'").arg(target), source, file.errorString());
    }
    return target;
}

void MaterialFileStore::copyOver(const QString& source, const QString& target)
{
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("Cannot copy file to '%1'").arg(target), source, from.errorString());
    }
    QFile to(target);
    // ExistingOnly makes the copy fail when the claimed file has gone, where plain WriteOnly would
    // create it anew. A failure from here on leaves a partial target for the caller to remove.
    if (!to.open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Truncate)) {
        throw FileSystemError(QStringLiteral("Cannot copy file to '%1'").arg(target), source, to.errorString());
    }
    // One mebibyte bounds the memory used: a file of 2.5 MiB is read as 1, 1 and 0.5 MiB, and a
    // read of 0 bytes then ends the loop.
    constexpr qint64 kPiece = qint64(1) << 20;
    QByteArray piece(kPiece, Qt::Uninitialized);
    for (;;) {
        const qint64 read = from.read(piece.data(), kPiece);
        if (read < 0) {
            throw FileSystemError(QStringLiteral("Cannot copy file to '%1'").arg(target), source, from.errorString());
        }
        if (read == 0) {
            break;
        }
        if (to.write(piece.constData(), read) != read) {
            throw FileSystemError(QStringLiteral("Cannot copy file to '%1'").arg(target), source, to.errorString());
        }
    }
    // QFile buffers writes, so a full disk may show only here; the destructor would report
    // nothing.
    if (!to.flush()) {
        throw FileSystemError(QStringLiteral("Cannot copy file to '%1'").arg(target), source, to.errorString());
    }
}

QString MaterialFileStore::copyInto(const CopyName& copy, const QString& source, const QString& folder, qint64 nowMs)
{
    const QString target = claimName(copy, source, folder, nowMs);
    // The name is claimed outside the try, so only a file this call made is removed.
    try {
        copyOver(source, target);
    } catch (...) {
        QFile::remove(target);
        throw;
    }
    return target;
}

bool MaterialFileStore::removeFileInside(const QString& path, const QString& folder)
{
    if (!materialFilesIsFileInside(path, folder)) {
        return false;
    }
    QFile file(path);
    if (!file.remove()) {
        throw FileSystemError::of(QStringLiteral("Cannot delete file"), file);
    }
    return true;
}

bool MaterialFileStore::removeChapterFolder(const QString& epubFolder, qint64 materialId)
{
    const QString folder = materialFilesChapterFolder(epubFolder, materialId);
    const QFileInfo info(folder);
    // isDir() is true for a link to a folder too, hence the separate link test. A false result
    // also covers a deletion that could not remove everything.
    if (!info.isDir() || info.isSymLink() || !AppPaths::isInsideFolder(folder, epubFolder)) {
        return false;
    }
    return QDir(folder).removeRecursively();
}

void MaterialFileStore::writeImportRecord(const QString& epubFolder, qint64 materialId, const QStringList& files)
{
    const QString folder = materialFilesChapterFolder(epubFolder, materialId);
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        throw FileSystemError(QStringLiteral("Cannot create directory"), folder);
    }
    const QString path = Stores::epubImportRecord.in(folder);
    try {
        // An empty list still writes a record, and importRecords then reports the material with no
        // files.
        replaceFileContents(path, files.join(QLatin1Char('\n')).toUtf8());
    } catch (const std::exception& e) {
        throw FileSystemError(QStringLiteral("Cannot write file"), path, QString::fromUtf8(e.what()));
    }
}

void MaterialFileStore::removeImportRecord(const QString& epubFolder, qint64 materialId)
{
    // The result is ignored: having no record to remove is no error here.
    QFile::remove(Stores::epubImportRecord.in(materialFilesChapterFolder(epubFolder, materialId)));
}

std::vector<std::pair<qint64, QStringList>> MaterialFileStore::importRecords(const QString& epubFolder)
{
    std::vector<std::pair<qint64, QStringList>> records;
    const QStringList folders = QDir(epubFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : folders) {
        bool number = false;
        const qint64 id = name.toLongLong(&number);
        // Only the plain spelling of a number counts: "007" parses as 7 but prints as "7", and
        // would otherwise report the record of folder 7 a second time.
        if (!number || QString::number(id) != name) {
            continue;
        }
        const QFileInfo record(Stores::epubImportRecord.in(materialFilesChapterFolder(epubFolder, id)));
        if (record.isFile() && !record.isSymLink()) {
            records.emplace_back(id, importRecord(epubFolder, id));
        }
    }
    return records;
}

QStringList MaterialFileStore::importRecord(const QString& epubFolder, qint64 materialId)
{
    QFile record(Stores::epubImportRecord.in(materialFilesChapterFolder(epubFolder, materialId)));
    // A record that is a link or cannot be opened counts as none, without an error.
    if (!record.exists() || QFileInfo(record).isSymLink() || !record.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A record is a few lines: more than a few kilobytes is none of ours.
    const QByteArray text = record.read(64 << 10);
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void MaterialFileStore::removeImport(const QString& epubFolder, const QString& booksFolder, const QString& coversFolder,
    qint64 materialId, const QStringList& files)
{
    for (const QString& file : files) {
        // False means the file is not in the books folder or is already gone, so the covers folder
        // is tried next; a path in neither is passed over. This lets a removal that stopped midway
        // be run again.
        if (!removeFileInside(file, booksFolder)) {
            removeFileInside(file, coversFolder);
        }
    }
    // The folder, and the record in it, go last: should anything before fail, the next start
    // removes the rest.
    removeChapterFolder(epubFolder, materialId);
}

bool MaterialFileStore::hasChapterFiles(const QString& epubFolder, qint64 materialId)
{
    const QFileInfo folder(materialFilesChapterFolder(epubFolder, materialId));
    // A folder holding only the record or pictures does not count, nor does a directory with a
    // chapter's name.
    return folder.isDir() && !folder.isSymLink()
        && !QDir(folder.filePath()).entryList({ QStringLiteral("chapter_*.md") }, QDir::Files).isEmpty();
}

std::optional<QString> MaterialFileStore::readableCover(const QString& path, const QString& coversFolder)
{
    return materialFilesIsFileInside(path, coversFolder) ? std::optional<QString>(path) : std::nullopt;
}

std::optional<QString> MaterialFileStore::readableBookCopy(const QString& path, const QString& booksFolder)
{
    return materialFilesIsFileInside(path, booksFolder) ? std::optional<QString>(path) : std::nullopt;
}

std::optional<QString> MaterialFileStore::readableChapterImage(
    const QString& path, const QString& epubFolder, qint64 materialId)
{
    // The folder is built from the id, so a picture of material 7 is refused when asked for under
    // material 8.
    const QString images = Stores::epubPictures.in(materialFilesChapterFolder(epubFolder, materialId));
    return materialFilesIsFileInside(path, images) ? std::optional<QString>(path) : std::nullopt;
}

} // namespace kestrine
