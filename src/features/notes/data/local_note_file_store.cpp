#include "features/notes/data/local_note_file_store.h"

#include "core/async/run_on_worker.h"
#include "core/errors/file_system_error.h"
#include "core/storage/app_paths.h"
#include "core/storage/durable_file.h"
#include "core/storage/file_replace.h"
#include "core/text/encoding.h"
#include "core/text/text_util.h"
#include "features/notes/data/note_crypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrine {

namespace {

// The end of a note's file name (`Stores::noteFile`), by which a listing knows the notes.
const QString kNoteSuffix = QStringLiteral(".md");
const QString kUntitledNote = QStringLiteral("未命名笔记");
// Enough bytes for the encrypted-note marker, so a list can mark locked notes without reading them.
constexpr qint64 kMarkerProbeBytes = 20;

// A note's file, folder or attachment as its declaration forms it from `safeName`, a name's safe
// form. The safe form cannot leave its folder; the declaration checks it once more (an empty path)
// so a future change of the form cannot either.
QString noteStoreCheckedPath(const QString& path, const QString& safeName)
{
    if (path.isEmpty()) {
        throw ArgumentError(QStringLiteral("文件名无效：") + safeName);
    }
    return path;
}

// Writes `bytes` to a temporary file in the target's folder, flushes it to disk and only then gives
// it the target's name: a crash or a full disk leaves the previous file whole.
void noteStoreWriteAtomically(const QString& path, const QByteArray& bytes)
{
    makeFolder(QFileInfo(path).absolutePath());
    writeFileDurably(path, bytes);
}

QString noteStoreReadText(const QString& path)
{
    std::optional<QString> text = text::decodeUtf8Strict(readWholeFile(path));
    if (!text) {
        throw FileSystemError(QStringLiteral("Failed to decode data using encoding 'utf-8'"), path);
    }
    return std::move(*text);
}

bool noteStoreIsFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

// The first `size` bytes of a file; none when there is no regular file there. Lists read this for
// every note, so the common case costs four system calls (QFile would add a status call and a
// second read). Opened without blocking, so a pipe or device under a note's name cannot hang a
// list; only a regular file is read.
std::optional<QByteArray> noteStoreReadHead(const QString& path, qint64 size)
{
#if defined(Q_OS_UNIX)
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return std::nullopt;
        }
        throw FileSystemError(QStringLiteral("Cannot open file"), path, QString::fromLocal8Bit(std::strerror(error)));
    }
    struct stat status { };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray head(size, Qt::Uninitialized);
    ssize_t got = 0;
    do {
        got = ::read(fd, head.data(), size_t(size));
    } while (got < 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    if (got < 0) {
        throw FileSystemError(QStringLiteral("Cannot read file"), path, QString::fromLocal8Bit(std::strerror(error)));
    }
    head.truncate(got);
    return head;
#else
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!noteStoreIsFile(path)) {
            return std::nullopt;
        }
        throw FileSystemError::of(QStringLiteral("Cannot open file"), file);
    }
    QByteArray head = file.read(size);
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemError::of(QStringLiteral("Cannot read file"), file);
    }
    return head;
#endif
}

std::vector<LocalNoteMeta> noteStoreListFolder(const QString& folder)
{
    std::vector<LocalNoteMeta> notes;
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (QFileInfo entry : entries) {
        const QString fileName = entry.fileName();
        if (!fileName.endsWith(kNoteSuffix, Qt::CaseSensitive)) {
            continue;
        }
        entry.refresh();
        if (!entry.exists()) {
            throw FileSystemError(QStringLiteral("Cannot retrieve file status"), entry.filePath());
        }
        LocalNoteMeta meta;
        meta.id = fileName.chopped(kNoteSuffix.size());
        meta.updatedAt = entry.lastModified();
        try {
            meta.title = LocalNoteFileStore::extractTitle(noteStoreReadText(entry.filePath()), meta.id);
        } catch (const std::exception&) {
            // Listed all the same, without a title: one unreadable file must not hide the others.
        }
        notes.push_back(std::move(meta));
    }
    std::stable_sort(notes.begin(), notes.end(),
        [](const LocalNoteMeta& a, const LocalNoteMeta& b) { return a.updatedAt > b.updatedAt; });
    return notes;
}

void noteStoreRemoveDir(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // Only the link goes: following it would empty a folder outside the notes folder.
        if (!QFile::remove(path)) {
            throw FileSystemError(QStringLiteral("Deletion failed"), path);
        }
        return;
    }
    if (info.isDir() && !QDir(path).removeRecursively()) {
        throw FileSystemError(QStringLiteral("Deletion failed"), path);
    }
}

} // namespace

QCoro::Task<LocalNoteFileStore> LocalNoteFileStore::create(std::shared_ptr<AppPaths> paths)
{
    QCoro::Task<QString> resolving = paths->notes();
    const QString folder = co_await std::move(resolving);
    co_return LocalNoteFileStore(folder);
}

QString LocalNoteFileStore::notePath(const QString& id) const
{
    const QString safeName = AppPaths::toSafeName(id);
    return noteStoreCheckedPath(Stores::noteFile.in(_notesFolder, safeName), safeName);
}

QString LocalNoteFileStore::attachmentDirPath(const QString& id) const
{
    const QString safeName = AppPaths::toSafeName(id);
    return noteStoreCheckedPath(Stores::noteAttachments.in(_notesFolder, safeName), safeName);
}

QString LocalNoteFileStore::attachmentPath(const QString& id, const QString& name) const
{
    const QString safeName = AppPaths::toSafeName(name);
    return noteStoreCheckedPath(Stores::noteAttachment.in(attachmentDirPath(id), safeName), safeName);
}

QCoro::Task<> LocalNoteFileStore::save(QString id, QString text) const
{
    const QString path = notePath(id);
    QCoro::Task<> write = runOnWorker([path, bytes = text.toUtf8()] { noteStoreWriteAtomically(path, bytes); });
    co_await std::move(write);
}

QCoro::Task<std::optional<QString>> LocalNoteFileStore::read(QString id) const
{
    const QString path = notePath(id);
    QCoro::Task<std::optional<QString>> reading = runOnWorker([path]() -> std::optional<QString> {
        if (!noteStoreIsFile(path)) {
            return std::nullopt;
        }
        return noteStoreReadText(path);
    });
    co_return co_await std::move(reading);
}

QCoro::Task<bool> LocalNoteFileStore::exists(QString id) const
{
    const QString path = notePath(id);
    QCoro::Task<bool> probe = runOnWorker([path] { return noteStoreIsFile(path); });
    co_return co_await std::move(probe);
}

QCoro::Task<> LocalNoteFileStore::remove(QString id) const
{
    const QString path = notePath(id);
    QCoro::Task<> removal = runOnWorker([path] {
        if (noteStoreIsFile(path) && !QFile::remove(path)) {
            throw FileSystemError(QStringLiteral("Deletion failed"), path);
        }
    });
    co_await std::move(removal);
}

QCoro::Task<std::vector<LocalNoteMeta>> LocalNoteFileStore::listAll() const
{
    const QString folder = _notesFolder;
    QCoro::Task<std::vector<LocalNoteMeta>> listing = runOnWorker([folder] { return noteStoreListFolder(folder); });
    co_return co_await std::move(listing);
}

bool LocalNoteFileStore::isEncryptedSync(const QString& id) const
{
    const std::optional<QByteArray> head = noteStoreReadHead(notePath(id), kMarkerProbeBytes);
    if (!head) {
        return false;
    }
    // A character cut at the 20th byte does not decode: such a head is not the marker.
    const std::optional<QString> text = text::decodeUtf8Strict(*head);
    return text && NoteCrypto::isEncrypted(*text);
}

QCoro::Task<> LocalNoteFileStore::saveAttachment(QString id, QString name, QByteArray bytes) const
{
    const QString path = attachmentPath(id, name);
    QCoro::Task<> write = runOnWorker([path, bytes] { noteStoreWriteAtomically(path, bytes); });
    co_await std::move(write);
}

QCoro::Task<QByteArray> LocalNoteFileStore::readAttachment(QString id, QString name) const
{
    const QString path = attachmentPath(id, name);
    QCoro::Task<QByteArray> reading = runOnWorker([path] { return readWholeFile(path); });
    co_return co_await std::move(reading);
}

QCoro::Task<QStringList> LocalNoteFileStore::listAttachmentFileNames(QString id) const
{
    const QString folder = attachmentDirPath(id);
    QCoro::Task<QStringList> listing = runOnWorker([folder] {
        if (!QFileInfo(folder).isDir()) {
            return QStringList();
        }
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    });
    co_return co_await std::move(listing);
}

QCoro::Task<> LocalNoteFileStore::deleteAttachmentDir(QString id) const
{
    const QString folder = attachmentDirPath(id);
    QCoro::Task<> removal = runOnWorker([folder] { noteStoreRemoveDir(folder); });
    co_await std::move(removal);
}

QString LocalNoteFileStore::extractTitle(const QString& text, const QString& id)
{
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    const QString firstLine = text::trim(lineEnd < 0 ? text : text.left(lineEnd));
    if (firstLine.startsWith(QStringLiteral("# "))) {
        return firstLine.mid(2);
    }
    if (!id.contains(QLatin1Char('-')) || id.size() < 30) {
        return id;
    }
    return kUntitledNote;
}

} // namespace kestrine
