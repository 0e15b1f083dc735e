/*
 * Packs the storage root into a zip, unpacks such a zip into a staging folder, and swaps an
 * unpacked tree with the live one. writeArchive() queues the files and libzip writes them when the
 * archive is closed. extractArchive() first builds a plan from the names and declared sizes,
 * writes only when the plan passes its limits, and ends by checking the database it wrote.
 * swapRoot() is a separate step for the caller, to be taken after a successful extraction.
 * entryNameOf() and entryPathOf() are the two directions of one name escape, announced by a mark
 * in the entry's comment.
 */
#include "core/storage/backup_archive.h"

#include "core/errors/app_failure.h"
#include "core/errors/file_system_error.h"
#include "core/storage/zip_functions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrine::backuparchive {

namespace {

// Messages of the ArgumentErrors thrown below; the two that end in a colon get the entry's name
// appended.
const QString kBackupArchiveInvalid = QStringLiteral("备份文件无效或已损坏");
const QString kBackupArchiveUnsafeName = QStringLiteral("备份文件包含不安全的路径：");
const QString kBackupArchiveTooLarge = QStringLiteral("备份文件过大，无法恢复");
const QString kBackupArchiveNoDatabase = QStringLiteral("备份文件中没有数据库");
const QString kBackupArchiveBadDatabase = QStringLiteral("备份中的数据库无法打开或版本未知");
const QString kBackupArchiveNoRoom = QStringLiteral("存储空间不足，无法恢复此备份");
const QString kBackupArchiveDeepPath = QStringLiteral("备份文件包含过深或过长的路径：");

struct BackupArchiveFile {
    QString path;
    QString name;
};

// Discarding drops the queued changes and frees the handle, so an exception before zip_close
// leaves nothing half written by libzip. After a successful zip_close the handle is already freed
// and must be released instead.
struct BackupArchiveZipCloser {
    void operator()(zip_t* zip) const { zipFunctions().zip_discard(zip); }
};
using BackupArchiveZip = std::unique_ptr<zip_t, BackupArchiveZipCloser>;

// The live database and SQLite's companions are left out of the walk; writeArchive() adds a
// snapshot under the database's name instead. The match is on the whole path relative to the root.
bool backupArchiveIsDatabaseFile(const QString& relative)
{
    static const QStringList kLive = { kDatabaseEntry, kDatabaseEntry + QStringLiteral("-wal"),
        kDatabaseEntry + QStringLiteral("-shm"), kDatabaseEntry + QStringLiteral("-journal") };
    return kLive.contains(relative);
}

void backupArchiveCollect(
    const QString& root, const QString& folder, const QString& skipPath, std::vector<BackupArchiveFile>& out)
{
    // Hidden and system entries are asked for explicitly, since QDir leaves them out otherwise.
    // Only files are collected, so an empty folder leaves no trace in the archive.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    // The backups folder is skipped only directly below the root; one of the same name deeper down
    // is packed. The comparison works because the caller passes the same absolute string for both.
    const bool top = folder == root;
    for (const QFileInfo& entry : entries) {
        // Links are not followed: one could lead out of the root or back into it without end.
        if ((top && entry.fileName() == kBackupsName) || entry.isSymLink()) {
            continue;
        }
        const QString path = entry.absoluteFilePath();
        if (entry.isDir()) {
            backupArchiveCollect(root, path, skipPath, out);
        } else if (entry.isFile() && path != skipPath) {
            // `skipPath` is the archive being written, which may itself lie below the root.
            const QString relative = QDir(root).relativeFilePath(path);
            if (!backupArchiveIsDatabaseFile(relative)) {
                out.push_back({ path, relative });
            }
        }
    }
}

// The error text is read while the handle still lives; unwinding then discards it.
[[noreturn]] void backupArchiveFail(const QString& what, const QString& path, zip_t* zip)
{
    throw FileSystemError(what, path, zip ? QString::fromUtf8(zipFunctions().zip_strerror(zip)) : QString());
}

void backupArchiveAdd(zip_t* zip, const BackupArchiveFile& file, const QString& archivePath)
{
    // Gives the time and mode stored below, and stops early when the file has vanished since it
    // was collected.
    const QByteArray native = QFile::encodeName(file.path);
    struct stat info { };
    if (::stat(native.constData(), &info) != 0) {
        throw FileSystemError(QStringLiteral("Cannot read file"), file.path);
    }
    // Offset 0 and length -1 mean the whole file. Its content is read when the archive is closed,
    // so the file must stay in place until then.
    zip_source_t* source = zipFunctions().zip_source_file(zip, native.constData(), 0, -1);
    if (!source) {
        backupArchiveFail(QStringLiteral("Cannot read file"), file.path, zip);
    }
    bool escaped = false;
    const QByteArray name = entryNameOf(file.name, &escaped).toUtf8();
    // The overwrite flag makes a second entry of the same name replace the first instead of
    // failing.
    const zip_int64_t index
        = zipFunctions().zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        // libzip takes ownership of the source only when the entry was added; after a failure it
        // is still ours to free.
        zipFunctions().zip_source_free(source);
        backupArchiveFail(QStringLiteral("Cannot write file"), archivePath, zip);
    }
    // The mark tells a reader that "%" in this name starts an escape. Without it, entryPathOf()
    // takes the name literally.
    if (escaped
        && zipFunctions().zip_file_set_comment(zip, static_cast<zip_uint64_t>(index), kEscapedNameMark.constData(),
               static_cast<zip_uint16_t>(kEscapedNameMark.size()), 0)
            != 0) {
        backupArchiveFail(QStringLiteral("Cannot write file"), archivePath, zip);
    }
    zipFunctions().zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    zipFunctions().zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), info.st_mtime, 0);
    // Zip keeps the Unix mode in the upper 16 bits: a regular file with mode 0644 is 0x81A4 and is
    // stored as 0x81A40000.
    zipFunctions().zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
        static_cast<zip_uint32_t>(info.st_mode & 0xFFFF) << 16);
}

// Handed to libzip as a bare pointer, so it and the callback it points to must outlive zip_close.
// `last` starts at -1 so that a count of 0 is still reported.
struct BackupArchiveProgressState {
    const Progress* progress;
    int total;
    int last = -1;
};

void backupArchiveOnProgress(zip_t*, double fraction, void* data)
{
    auto* state = static_cast<BackupArchiveProgressState*>(data);
    // Turns libzip's fraction into a rounded number of files: 0.5 of 7 gives int(3.5 + 0.5) = 4. A
    // count equal to the last one is not reported again.
    const int done = static_cast<int>(fraction * state->total + 0.5);
    if (done != state->last && *state->progress) {
        state->last = done;
        (*state->progress)(done, state->total);
    }
}

// A null flag means the work cannot be stopped. Relaxed order is enough, as the flag guards no
// other data; the exception unwinds through the guards that close the files.
void backupArchiveCheckStop(const std::atomic<bool>* stop)
{
    if (stop && stop->load(std::memory_order_relaxed)) {
        throw StateError(kRestoreStopped);
    }
}

// Streams one entry to `target`. An entry that inflates past the size it declared is damaged: the
// checks before the extraction went by the declared sizes.
void backupArchiveExtractOne(
    zip_t* zip, zip_uint64_t index, qint64 declared, const QString& target, const std::atomic<bool>* stop)
{
    zip_file_t* entry = zipFunctions().zip_fopen_index(zip, index, 0);
    if (!entry) {
        throw ArgumentError(kBackupArchiveInvalid);
    }
    const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(entry, zipFunctions().zip_fclose);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw FileSystemError::of(QStringLiteral("Cannot create file"), out);
    }
    std::vector<char> buffer(256 * 1024);
    qint64 written = 0;
    while (true) {
        backupArchiveCheckStop(stop);
        // One byte more than the entry may hold tells a lie at once.
        const qint64 wanted = std::min<qint64>(qint64(buffer.size()), declared - written + 1);
        // For a declared size of 10 with 10 bytes written, one byte is asked for: a read of 0 ends
        // the entry, a read of 1 makes 11 and is refused before it reaches the file.
        const zip_int64_t read = zipFunctions().zip_fread(entry, buffer.data(), zip_uint64_t(wanted));
        if (read < 0) {
            throw ArgumentError(kBackupArchiveInvalid);
        }
        if (read == 0) {
            break;
        }
        written += read;
        if (written > declared) {
            throw ArgumentError(kBackupArchiveInvalid);
        }
        if (out.write(buffer.data(), read) != read) {
            throw FileSystemError::of(QStringLiteral("Cannot write file"), out);
        }
    }
    // QFile buffers, so a full volume may show only here and not in write().
    if (!out.flush()) {
        throw FileSystemError::of(QStringLiteral("Cannot write file"), out);
    }
}

bool backupArchiveIsEscaped(zip_t* zip, zip_uint64_t index)
{
    zip_uint32_t length = 0;
    // Asked for raw, the bytes come back unconverted and can be compared with the mark; an entry
    // without a comment is not escaped.
    const char* comment = zipFunctions().zip_file_get_comment(zip, index, &length, ZIP_FL_ENC_RAW);
    return comment && QByteArray(comment, static_cast<qsizetype>(length)) == kEscapedNameMark;
}

// What a name may not hold as it stands in an entry: the other system's separator, "%" (the escape
// itself) and control characters.
bool backupArchiveMustEscape(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('%') || c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// The segment rules shared by plain and decoded names; `plain` also refuses "\" and control
// characters.
bool backupArchiveSafePath(const QString& name, bool plain)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0))
        || (plain && name.contains(QLatin1Char('\\')))) {
        return false;
    }
    const QStringList segments = name.split(QLatin1Char('/'));
    // Refuses a drive such as "C:" at the start; a colon in a later segment is no drive.
    if (segments.first().size() >= 2 && segments.first().at(1) == QLatin1Char(':')) {
        return false;
    }
    // An empty segment comes from "a//b" or a closing slash. A folder entry's own closing slash is
    // cut off by backupArchivePlan() before this check.
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
            return false;
        }
        // A decoded name may hold a backslash or a control character, because those are what
        // entryNameOf() escapes.
        if (!plain) {
            continue;
        }
        for (const QChar c : segment) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
                return false;
            }
        }
    }
    return true;
}

// Accepts both cases and returns -1 for anything that is no hex digit.
int backupArchiveHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return u >= 'a' && u <= 'f' ? u - 'a' + 10 : -1;
}

// `index` is the position in the archive, which differs from the position in the plan once entries
// were skipped.
struct BackupArchivePlanned {
    zip_uint64_t index;
    QString name;
    bool folder;
    qint64 size;
};

// The folders a restore makes, as the tree of their names (each entry's path costs its length to
// place), and the bytes of the entries each holds: a folder takes a block for every block of them.
class BackupArchiveFolders final {
public:
    // The folder `name` in the folder `parent` (0: the staging folder), made when new.
    qsizetype folder(qsizetype parent, const QString& name)
    {
        // A new folder's number is the size of _entryBytes before the push below, so numbers and
        // elements stay in step. The pair with the parent keeps "a/x" and "b/x" apart.
        const auto [at, added]
            = _index.try_emplace(std::pair<qsizetype, QString>(parent, name), qsizetype(_entryBytes.size()));
        if (added) {
            _entryBytes.push_back(0);
            holds(parent, name);
        }
        return at->second;
    }
    // A file (or a folder) named `name` in `parent`.
    void holds(qsizetype parent, const QString& name)
    {
        // As ext4 keeps an entry: eight bytes and the name's, rounded up to four.
        _entryBytes[size_t(parent)] += 8 + (name.toUtf8().size() + 3) / 4 * 4;
    }
    // The folders made, the staging folder not among them.
    qint64 count() const { return qint64(_entryBytes.size()) - 1; }
    // The blocks of `blockSize` bytes the folders' entries take ("." and ".." included).
    qint64 blocks(qint64 blockSize) const
    {
        qint64 blocks = 0;
        for (size_t k = 0; k < _entryBytes.size(); ++k) {
            // 24 bytes stand for "." and "..". With blocks of 4096, 300 names of ten bytes take 20
            // bytes each, 6024 in all, and so two blocks; an empty folder takes one.
            const qint64 taken = (24 + _entryBytes[k] + blockSize - 1) / blockSize;
            // The staging folder has its first block already.
            blocks += k == 0 ? taken - 1 : taken;
        }
        return blocks;
    }

private:
    // The standard library has no hash for a pair; the parent's number serves as the seed for the
    // name's hash.
    struct Hash {
        size_t operator()(const std::pair<qsizetype, QString>& key) const
        {
            return qHash(key.second, size_t(key.first));
        }
    };
    std::unordered_map<std::pair<qsizetype, QString>, qsizetype, Hash> _index;
    // Starts with one element, the staging folder as number 0, which count() leaves out.
    std::vector<qint64> _entryBytes { 0 };
};

// What an archive's extraction writes: its entries, the sum of their declared sizes, and the folders
// it makes.
struct BackupArchivePlan {
    std::vector<BackupArchivePlanned> entries;
    bool hasDatabase = false;
    qint64 toWrite = 0;
    BackupArchiveFolders folders;
    // Counted apart because `entries` also holds folders.
    qint64 files = 0;

    // The volume's blocks and inodes the extraction takes.
    qint64 blocks(qint64 blockSize) const
    {
        qint64 blocks = folders.blocks(blockSize);
        for (const BackupArchivePlanned& entry : entries) {
            // A file takes whole blocks: with blocks of 4096, one byte takes one block, 4097 take
            // two and an empty file none.
            blocks += entry.folder ? 0 : (entry.size + blockSize - 1) / blockSize;
        }
        return blocks;
    }
    qint64 inodes() const { return files + folders.count(); }

    // Places an entry's path among the folders; throws once the files and folders pass the bound.
    void place(const QString& name, bool folder)
    {
        const QStringList segments = name.split(QLatin1Char('/'));
        qsizetype parent = 0;
        // For the file "a/b/c" the loop makes "a" and "b" and leaves "c" to holds(); for a folder
        // of that name it makes all three.
        for (qsizetype k = 0; k + (folder ? 0 : 1) < segments.size(); ++k) {
            parent = folders.folder(parent, segments.at(k));
        }
        if (!folder) {
            folders.holds(parent, segments.back());
            ++files;
        }
        // The bound on the number of entries does not cover this: one entry with a deep path makes
        // many folders.
        if (inodes() > kMaxEntries) {
            throw ArgumentError(kBackupArchiveTooLarge);
        }
    }
};

// Reads and checks every entry's name and declared size before anything is written.
BackupArchivePlan backupArchivePlan(zip_t* zip, const std::atomic<bool>* stop)
{
    // A negative count means libzip could not give one; too many entries are refused before any is
    // looked at.
    const zip_int64_t count = zipFunctions().zip_get_num_entries(zip, 0);
    if (count < 0 || count > kMaxEntries) {
        throw ArgumentError(count < 0 ? kBackupArchiveInvalid : kBackupArchiveTooLarge);
    }
    BackupArchivePlan plan;
    qint64 declared = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        backupArchiveCheckStop(stop);
        zip_stat_t stat;
        zipFunctions().zip_stat_init(&stat);
        if (zipFunctions().zip_stat_index(zip, i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            throw ArgumentError(kBackupArchiveInvalid);
        }
        QString raw = QString::fromUtf8(stat.name);
        // A closing slash is how a zip marks a folder; it is cut off because the path rules refuse
        // an empty last segment.
        const bool folder = raw.endsWith(QLatin1Char('/'));
        if (folder) {
            raw.chop(1);
        }
        const std::optional<QString> path = entryPathOf(raw, backupArchiveIsEscaped(zip, i));
        if (!path) {
            throw ArgumentError(kBackupArchiveUnsafeName + QString::fromUtf8(stat.name));
        }
        const QString& name = *path;
        if (name.toUtf8().size() > kMaxEntryNameBytes || name.count(QLatin1Char('/')) >= kMaxEntryDepth) {
            throw ArgumentError(kBackupArchiveDeepPath + QString::fromUtf8(stat.name).left(200));
        }
        // An entry that declares no size counts as empty, and the extraction then refuses it at
        // its first byte.
        const qint64 size = (stat.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(stat.size) : 0;
        declared += size;
        if (size > kMaxEntryBytes || declared > kMaxTotalBytes) {
            throw ArgumentError(kBackupArchiveTooLarge);
        }
        // Backups inside a backup are not restored. They have passed the checks above by now, so a
        // bad name or size among them still refuses the archive.
        if (name == kBackupsName || name.startsWith(kBackupsName + QLatin1Char('/'))) {
            continue;
        }
        plan.hasDatabase = plan.hasDatabase || (!folder && name == kDatabaseEntry);
        plan.entries.push_back({ i, name, folder, folder ? 0 : size });
        plan.toWrite += folder ? 0 : size;
        plan.place(name, folder);
    }
    return plan;
}

// Whether the volume keeps its margins of blocks and of inodes once the plan is written.
bool backupArchiveFits(const BackupArchivePlan& plan, const VolumeFigures& volume)
{
    // Keeps the divisions below from dividing by zero when the volume reports no block size.
    const qint64 blockSize = std::max<qint64>(volume.blockSize, 1);
    // Rounded up, so that the margin is never less than the bytes asked for.
    const qint64 keptBlocks = (kKeptFreeBytes + blockSize - 1) / blockSize;
    if (plan.blocks(blockSize) > volume.freeBlocks - keptBlocks) {
        return false;
    }
    // A volume that does not count inodes is judged by its blocks alone.
    return !volume.countsInodes || plan.inodes() <= volume.freeInodes - kKeptFreeInodes;
}

} // namespace

void writeArchive(
    const QString& root, const QString& archivePath, const QString& databaseSnapshot, const Progress& progress)
{
    std::vector<BackupArchiveFile> files;
    backupArchiveCollect(
        QDir(root).absolutePath(), QDir(root).absolutePath(), QFileInfo(archivePath).absoluteFilePath(), files);
    // Without a snapshot the archive holds no database, and extractArchive() would refuse it.
    if (!databaseSnapshot.isEmpty()) {
        files.push_back({ databaseSnapshot, kDatabaseEntry });
    }
    int error = 0;
    const QByteArray native = QFile::encodeName(archivePath);
    BackupArchiveZip zip(zipFunctions().zip_open(native.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!zip) {
        throw FileSystemError(QStringLiteral("Cannot create file"), archivePath);
    }
    for (const BackupArchiveFile& file : files) {
        backupArchiveAdd(zip.get(), file, archivePath);
    }
    // Declared before the archive is closed and alive until after it, since libzip calls back with
    // its address from within zip_close.
    BackupArchiveProgressState state { &progress, static_cast<int>(files.size()) };
    zipFunctions().zip_register_progress_callback_with_state(zip.get(), 0.01, backupArchiveOnProgress, nullptr, &state);
    if (progress) {
        progress(0, state.total);
    }
    // The reading, compressing and writing happen here. On failure the handle stays valid, so its
    // error text can be read before the closer discards it.
    if (zipFunctions().zip_close(zip.get()) != 0) {
        backupArchiveFail(QStringLiteral("Cannot write file"), archivePath, zip.get());
    }
    // The successful close has freed the handle; without the release the closer would free it
    // again.
    static_cast<void>(zip.release());
    if (files.empty()) {
        // libzip writes nothing for an archive without entries; an empty archive is still a backup.
        QFile empty(archivePath);
        // The record that ends a zip, 22 bytes long; all after the signature is zero, so it
        // declares no entries.
        static const char kEndOfCentralDirectory[22] = { 'P', 'K', 5, 6 };
        if (!empty.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || empty.write(kEndOfCentralDirectory, sizeof kEndOfCentralDirectory) != sizeof kEndOfCentralDirectory) {
            throw FileSystemError::of(QStringLiteral("Cannot write file"), empty);
        }
    }
    // Closes the count in any case, with 0 of 0 for an empty archive.
    if (progress) {
        progress(state.total, state.total);
    }
}

bool isSafeEntryName(const QString& name)
{
    return backupArchiveSafePath(name, true);
}

QString entryNameOf(const QString& relative, bool* escaped)
{
    *escaped = std::any_of(relative.begin(), relative.end(), backupArchiveMustEscape);
    if (!*escaped) {
        return relative;
    }
    QString name;
    name.reserve(relative.size() + 8);
    for (const QChar c : relative) {
        if (backupArchiveMustEscape(c)) {
            // The first "%" stays and "%1" is the place for the number, two hex digits wide: "a%b"
            // becomes "a%25b" and a line feed "%0A". Escaping "%" itself is what makes the way
            // back unambiguous.
            name += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        } else {
            name += c;
        }
    }
    return name;
}

std::optional<QString> entryPathOf(const QString& name, bool escaped)
{
    if (!escaped) {
        return isSafeEntryName(name) ? std::optional<QString>(name) : std::nullopt;
    }
    QString path;
    path.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i) != QLatin1Char('%')) {
            path += name.at(i);
            continue;
        }
        // Both digits must be there: in "a%2" the escape starts at 1 and 1 + 2 is not below the
        // length 3, so the name is refused.
        const int high = i + 2 < name.size() ? backupArchiveHexDigit(name.at(i + 1)) : -1;
        const int low = i + 2 < name.size() ? backupArchiveHexDigit(name.at(i + 2)) : -1;
        // "%5C" gives 5 * 16 + 12 = 92, the backslash.
        const int code = high * 16 + low;
        // Only what an escape can stand for: one ASCII character other than NUL and the separator.
        if (high < 0 || low < 0 || code == 0 || code > 0x7F || code == '/') {
            return std::nullopt;
        }
        path += QChar(char16_t(code));
        i += 2;
    }
    // The rules are applied after the decoding: "%2E%2E" becomes ".." and is refused here.
    return backupArchiveSafePath(path, false) ? std::optional<QString>(path) : std::nullopt;
}

// Everything up to the room check only reads, so an archive refused there leaves the staging
// folder untouched. When a later step throws, what was already written stays in it.
void extractArchive(const QString& archivePath, const QString& staging, const ExtractOptions& options)
{
    const qint64 archiveBytes = QFileInfo(archivePath).size();
    int error = 0;
    const QByteArray native = QFile::encodeName(archivePath);
    BackupArchiveZip zip(zipFunctions().zip_open(native.constData(), ZIP_RDONLY, &error));
    if (!zip) {
        throw ArgumentError(kBackupArchiveInvalid);
    }
    const BackupArchivePlan plan = backupArchivePlan(zip.get(), options.stop);
    if (!plan.hasDatabase) {
        throw ArgumentError(kBackupArchiveNoDatabase);
    }
    // Bounds the unpacked size by the archive's own size. The fixed allowance leaves room for a
    // small archive whose content compresses very well.
    if (plan.toWrite > kMaxInflation * archiveBytes + kInflationAllowance) {
        throw ArgumentError(kBackupArchiveTooLarge);
    }
    // Without figures for the volume the check for room is skipped, and a full volume shows as a
    // failed write instead.
    const std::optional<VolumeFigures> volume = options.volume ? options.volume(staging) : std::nullopt;
    if (volume && !backupArchiveFits(plan, *volume)) {
        throw ArgumentError(kBackupArchiveNoRoom);
    }
    const QDir target(staging);
    int done = 0;
    const int count = static_cast<int>(plan.entries.size());
    if (options.progress) {
        options.progress(0, count);
    }
    for (const BackupArchivePlanned& entry : plan.entries) {
        backupArchiveCheckStop(options.stop);
        const QString path = target.filePath(entry.name);
        // writeArchive() stores no folder entries, so each file's parents are made here; mkpath
        // accepts those that already exist.
        const QString folder = entry.folder ? path : QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder)) {
            throw FileSystemError(QStringLiteral("Cannot create directory"), folder);
        }
        if (!entry.folder) {
            backupArchiveExtractOne(zip.get(), entry.index, entry.size, path, options.stop);
        }
        if (options.progress) {
            options.progress(++done, count);
        }
    }
    const bool known = isKnownDatabase(target.filePath(kDatabaseEntry), options.maxSchemaVersion, options.stop);
    // A stop also interrupts the database check, which then returns false. Looking at the flag
    // first reports that as a stop and not as a bad database.
    backupArchiveCheckStop(options.stop);
    if (!known) {
        throw ArgumentError(kBackupArchiveBadDatabase);
    }
}

bool isKnownDatabase(const QString& path, int maxSchemaVersion, const std::atomic<bool>* stop)
{
    sqlite3* db = nullptr;
    const QByteArray native = QFile::encodeName(path);
    // Read-only also means that a missing file is an error and not created as an empty database.
    const int opened = sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // SQLite usually hands out a handle even when opening failed, and it has to be closed as well;
    // closing null does nothing.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close_v2);
    if (opened != SQLITE_OK) {
        return false;
    }
    if (stop) {
        // The check of a large database reads all of it: a stop interrupts it.
        sqlite3_progress_handler(
            db, 10000,
            [](void* flag) {
                return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
            },
            const_cast<std::atomic<bool>*>(stop));
    }
    // Takes the first column of the first row as text. It returns false when the statement cannot
    // be prepared or yields no row, which includes a file that is no database and an interrupted
    // check.
    auto single = [db](const char* sql, QString& text) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            return false;
        }
        const bool row = sqlite3_step(statement) == SQLITE_ROW;
        if (row) {
            text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        return row;
    };
    QString version;
    QString check;
    if (!single("PRAGMA user_version", version) || !single("PRAGMA quick_check", check)) {
        return false;
    }
    // 0 is what SQLite reports for a database whose version was never set, so it is refused like
    // one newer than the application knows. A sound database answers quick_check with the single
    // row "ok".
    const int schema = version.toInt();
    return check == QLatin1String("ok") && schema >= 1 && schema <= maxSchemaVersion;
}

// Works by renaming, so no file content is copied. `staging` and `aside` must be folders directly
// below `root`: they are recognised, and `aside` is created, by their last name alone.
void swapRoot(const QString& root, const QString& staging, const QString& aside)
{
    const QDir rootDir(root);
    const QString stagingName = QFileInfo(staging).fileName();
    const QString asideName = QFileInfo(aside).fileName();
    if (!rootDir.mkpath(asideName)) {
        throw FileSystemError(QStringLiteral("Cannot create directory"), aside);
    }
    const QStringList old = rootDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // A name is noted only once its rename succeeded, so rollBack touches no entry that was not
    // moved.
    QStringList movedAside;
    QStringList movedIn;
    auto rollBack = [&] {
        for (const QString& name : movedIn) {
            if (!QDir(rootDir.filePath(name)).removeRecursively()) {
                QFile::remove(rootDir.filePath(name));
            }
        }
        for (const QString& name : movedAside) {
            QFile::rename(QDir(aside).filePath(name), rootDir.filePath(name));
        }
    };
    for (const QString& name : old) {
        // The backups stay in place through the swap, and the two working folders must not be
        // moved into one of themselves.
        if (name == kBackupsName || name == stagingName || name == asideName) {
            continue;
        }
        if (!QFile::rename(rootDir.filePath(name), QDir(aside).filePath(name))) {
            rollBack();
            throw FileSystemError(QStringLiteral("Cannot move"), rootDir.filePath(name));
        }
        movedAside.push_back(name);
    }
    // The old entries are all aside by now, which the moves below need: QFile::rename does not
    // replace an existing target.
    const QStringList incoming
        = QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : incoming) {
        // The live backups folder was never moved, so one from the staging folder has no place to
        // go.
        if (name == kBackupsName) {
            continue;
        }
        if (!QFile::rename(QDir(staging).filePath(name), rootDir.filePath(name))) {
            rollBack();
            throw FileSystemError(QStringLiteral("Cannot move"), QDir(staging).filePath(name));
        }
        movedIn.push_back(name);
    }
    // The new tree is in place: the old one and the empty staging folder can go.
    QDir(aside).removeRecursively();
    QDir(staging).removeRecursively();
}

} // namespace kestrine::backuparchive
