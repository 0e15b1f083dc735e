#include "features/books/data/epub_archive.h"

#include "core/errors/app_failure.h"
#include "core/errors/file_system_error.h"
#include "core/storage/zip_functions.h"
#include "platform/deflate_library.h"

#include <QFile>
#include <QtEndian>

#include <functional>
#include <stdexcept>

namespace kestrine {

namespace {

// Entries are inflated through a buffer of this size, whatever their own size.
constexpr qsizetype kArchiveChunk = 64 * 1024;
// Pages and package texts up to this size are inflated whole in one call (readWhole); larger ones,
// and pictures, which go to their files, a chunk at a time.
constexpr qint64 kWholeEntryBytes = qint64(16) << 20;
// The most packed bytes deflate writes for an entry of `size` bytes: stored blocks add five bytes
// to each 64 KiB. A directory that declares more is not believed, and the entry is read a chunk at
// a time.
constexpr qint64 archiveMostPacked(qint64 size)
{
    return size + size / 1024 + 1024;
}

QString archiveMegabytes(qint64 bytes)
{
    return QString::number(bytes / (1 << 20));
}

struct ArchiveEntryCloser {
    void operator()(zip_file_t* file) const { zipFunctions().zip_fclose(file); }
};

template <class T> T archiveLittleEndian(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<T>(bytes.constData() + at);
}

// libzip sizes what it allocates on opening an archive by the directory that the archive's end
// record declares (and by its ZIP64 record, where a locator points to one), before any entry is
// looked at. Those declarations are checked first, for every end record in the last 64 KiB, since a
// reader may take any of them. `readAt` answers the bytes at an offset of the archive ("" past its end).
void archiveCheckDirectory(
    qint64 size, const std::function<QByteArray(qint64, qint64)>& readAt, const EpubLimits& limits)
{
    constexpr qint64 kEndRecord = 22;
    constexpr qint64 kLongestComment = 0xFFFF;
    constexpr qint64 kLocator = 20;
    constexpr qint64 kZip64Record = 56;
    const qint64 tailStart = std::max<qint64>(0, size - kEndRecord - kLongestComment);
    const QByteArray tail = readAt(tailStart, size - tailStart);
    const auto refuse = [&limits](quint64 entries, quint64 directoryBytes) {
        if (entries > quint64(limits.entryCount) || directoryBytes > quint64(limits.directoryBytes)) {
            throw ArgumentError(EpubArchive::tooManyEntriesMessage(limits));
        }
    };
    for (qsizetype at = tail.size() - kEndRecord; at >= 0; --at) {
        at = tail.lastIndexOf(QByteArrayView("PK\x05\x06", 4), at);
        if (at < 0 || at + kEndRecord > tail.size()) {
            break;
        }
        // All ones in a field stands for "see the ZIP64 record".
        const quint16 entries = archiveLittleEndian<quint16>(tail, at + 10);
        const quint32 directoryBytes = archiveLittleEndian<quint32>(tail, at + 12);
        refuse(entries == 0xFFFF ? 0 : entries, directoryBytes == 0xFFFFFFFF ? 0 : directoryBytes);
        const qint64 locatorAt = tailStart + at - kLocator;
        if (locatorAt < 0) {
            continue;
        }
        const QByteArray locator = readAt(locatorAt, kLocator);
        if (locator.size() != kLocator || !locator.startsWith(QByteArrayView("PK\x06\x07", 4))) {
            continue;
        }
        const auto recordAt = archiveLittleEndian<quint64>(locator, 8);
        if (recordAt > quint64(size)) {
            continue;
        }
        const QByteArray record = readAt(qint64(recordAt), kZip64Record);
        if (record.size() == kZip64Record && record.startsWith(QByteArrayView("PK\x06\x06", 4))) {
            refuse(archiveLittleEndian<quint64>(record, 32), archiveLittleEndian<quint64>(record, 40));
        }
    }
}

} // namespace

QString EpubArchive::entryTooLargeMessage(const EpubLimits& limits)
{
    return QStringLiteral("EPUB 中有文件解压后超过 %1 MB，可能已损坏或不安全，已停止导入")
        .arg(archiveMegabytes(limits.entryBytes));
}

QString EpubArchive::totalTooLargeMessage(const EpubLimits& limits)
{
    return QStringLiteral("EPUB 解压后的内容超过 %1 MB，可能已损坏或不安全，已停止导入")
        .arg(archiveMegabytes(limits.totalBytes));
}

QString EpubArchive::fileTooLargeMessage(const EpubLimits& limits)
{
    return QStringLiteral("EPUB 文件超过 %1 MB，无法导入").arg(archiveMegabytes(limits.fileBytes));
}

QString EpubArchive::tooManyEntriesMessage(const EpubLimits& limits)
{
    return QStringLiteral("EPUB 中的文件超过 %1 个，可能已损坏或不安全，已停止导入").arg(limits.entryCount);
}

QString EpubArchive::workingMemoryMessage(const EpubLimits& limits)
{
    return QStringLiteral("EPUB 中有章节或目录过大，导入需要超过 %1 MB 内存，已停止导入")
        .arg(archiveMegabytes(limits.workingBytes));
}

EpubArchive::EpubArchive(QByteArray bytes, zip_t* zip, const EpubLimits& limits)
    : _bytes(std::move(bytes))
    , _zip(zip)
    , _limits(limits)
{
}

EpubArchive::~EpubArchive()
{
    if (_zip) {
        zipFunctions().zip_discard(_zip);
    }
}

std::unique_ptr<EpubArchive> EpubArchive::adopt(QByteArray bytes, zip_t* zip, const EpubLimits& limits)
{
    std::unique_ptr<EpubArchive> archive(new EpubArchive(std::move(bytes), zip, limits));
    const zip_int64_t count = zipFunctions().zip_get_num_entries(zip, 0);
    if (count > limits.entryCount) {
        throw ArgumentError(tooManyEntriesMessage(limits));
    }
    qint64 declaredTotal = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zipFunctions().zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw) {
            continue;
        }
        const QString name = QString::fromUtf8(raw);
        archive->_names.append(name);
        if (!archive->_index.contains(name)) {
            archive->_index.insert(name, zip_uint64_t(i));
        }
        zip_stat_t stat;
        zipFunctions().zip_stat_init(&stat);
        if (zipFunctions().zip_stat_index(zip, zip_uint64_t(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
            const qint64 declared
                = stat.size > zip_uint64_t(limits.totalBytes) ? limits.totalBytes + 1 : qint64(stat.size);
            archive->_declared.insert(zip_uint64_t(i), declared);
            declaredTotal += declared;
            if (declaredTotal > limits.totalBytes) {
                throw ArgumentError(totalTooLargeMessage(limits));
            }
            constexpr zip_uint64_t kWholeFacts
                = ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
            if ((stat.valid & kWholeFacts) == kWholeFacts && stat.encryption_method == ZIP_EM_NONE
                && (stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE)
                && declared <= kWholeEntryBytes && stat.comp_size <= zip_uint64_t(archiveMostPacked(declared))) {
                archive->_whole.insert(
                    zip_uint64_t(i), { qint64(stat.comp_size), quint16(stat.comp_method), quint32(stat.crc) });
            }
        }
    }
    return archive;
}

std::unique_ptr<EpubArchive> EpubArchive::open(QByteArray bytes, const EpubLimits& limits)
{
    archiveCheckDirectory(
        bytes.size(), [&bytes](qint64 at, qint64 length) { return bytes.mid(qsizetype(at), qsizetype(length)); },
        limits);
    zip_error_t error;
    zipFunctions().zip_error_init(&error);
    // The buffer stays owned by the archive object; libzip only reads it.
    zip_source_t* source
        = zipFunctions().zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        zipFunctions().zip_error_fini(&error);
        return nullptr;
    }
    zip_t* zip = zipFunctions().zip_open_from_source(source, ZIP_RDONLY, &error);
    zipFunctions().zip_error_fini(&error);
    if (!zip) {
        zipFunctions().zip_source_free(source);
        return nullptr;
    }
    return adopt(std::move(bytes), zip, limits);
}

std::unique_ptr<EpubArchive> EpubArchive::openFile(const QString& path, const EpubLimits& limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    if (file.size() > limits.fileBytes) {
        throw ArgumentError(fileTooLargeMessage(limits));
    }
    archiveCheckDirectory(
        file.size(), [&file](qint64 at, qint64 length) { return file.seek(at) ? file.read(length) : QByteArray(); },
        limits);
    file.close();
    int error = 0;
    zip_t* zip = zipFunctions().zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip) {
        return nullptr;
    }
    return adopt(QByteArray(), zip, limits);
}

std::optional<qint64> EpubArchive::declaredSize(const QString& name) const
{
    const auto found = _index.constFind(name);
    if (found == _index.constEnd()) {
        return std::nullopt;
    }
    const auto declared = _declared.constFind(*found);
    return declared == _declared.constEnd() ? std::nullopt : std::optional<qint64>(*declared);
}

template <class Sink> bool EpubArchive::inflate(const QString& name, qint64 cap, Sink&& sink)
{
    const auto found = _index.constFind(name);
    if (found == _index.constEnd()) {
        throw std::runtime_error("no such entry");
    }
    const quint64 index = *found;
    const qint64 declared = _declared.value(index, -1);
    if (declared > _limits.entryBytes) {
        throw ArgumentError(entryTooLargeMessage(_limits));
    }
    if (declared >= 0 && _inflated + declared > _limits.totalBytes) {
        throw ArgumentError(totalTooLargeMessage(_limits));
    }
    if (declared > cap) {
        return false;
    }
    const std::unique_ptr<zip_file_t, ArchiveEntryCloser> file(zipFunctions().zip_fopen_index(_zip, index, 0));
    if (!file) {
        throw std::runtime_error("cannot open entry");
    }
    char chunk[kArchiveChunk];
    qint64 filled = 0;
    while (true) {
        const zip_int64_t got = zipFunctions().zip_fread(file.get(), chunk, sizeof chunk);
        if (got < 0) {
            // A damaged entry ends only itself: what it inflated still counts, so that many of them
            // cannot do more work than the caps allow.
            _inflated += filled;
            throw std::runtime_error("cannot inflate entry");
        }
        if (got == 0) {
            break;
        }
        filled += got;
        // The declared size may lie: the bytes actually inflated are counted against the caps too.
        if (filled > _limits.entryBytes) {
            throw ArgumentError(entryTooLargeMessage(_limits));
        }
        if (_inflated + filled > _limits.totalBytes) {
            throw ArgumentError(totalTooLargeMessage(_limits));
        }
        if (filled > cap) {
            _inflated += filled;
            return false;
        }
        sink(chunk, qsizetype(got));
    }
    _inflated += filled;
    // Bytes that end before the declared size are an entry cut short, even when their CRC was
    // written to match: the whole-entry read refuses them, and so does this one. (More bytes than
    // declared are read whole, counted against the caps as they came.)
    if (filled < declared) {
        throw std::runtime_error("entry ends before its declared size");
    }
    return true;
}

QByteArray EpubArchive::read(const QString& name)
{
    std::optional<QByteArray> bytes = readAtMost(name, _limits.entryBytes);
    // Past the entry cap `inflate` has thrown already.
    return bytes ? *std::move(bytes) : QByteArray();
}

void EpubArchive::DecompressorFree::operator()(libdeflate_decompressor* decompressor) const
{
    platform::deflateLibrary()->libdeflate_free_decompressor(decompressor);
}

std::optional<QByteArray> EpubArchive::readWhole(const QString& name, qint64 cap)
{
    const platform::DeflateLibrary* deflate = platform::deflateLibrary();
    const auto found = _index.constFind(name);
    if (!deflate || found == _index.constEnd()) {
        return std::nullopt;
    }
    const quint64 index = *found;
    const auto whole = _whole.constFind(index);
    const qint64 size = _declared.value(index, -1);
    if (whole == _whole.constEnd() || size < 0 || size > cap || size > _limits.entryBytes
        || _inflated + size > _limits.totalBytes) {
        return std::nullopt;
    }
    const std::unique_ptr<zip_file_t, ArchiveEntryCloser> file(
        zipFunctions().zip_fopen_index(_zip, index, ZIP_FL_COMPRESSED));
    if (!file) {
        return std::nullopt;
    }
    QByteArray packed(qsizetype(whole->packed), Qt::Uninitialized);
    for (qsizetype at = 0; at < packed.size();) {
        const zip_int64_t got
            = zipFunctions().zip_fread(file.get(), packed.data() + at, zip_uint64_t(packed.size() - at));
        if (got <= 0) {
            return std::nullopt;
        }
        at += qsizetype(got);
    }
    QByteArray bytes;
    if (whole->method == ZIP_CM_STORE) {
        if (packed.size() != size) {
            return std::nullopt;
        }
        bytes = std::move(packed);
    } else {
        if (!_decompressor) {
            _decompressor.reset(deflate->libdeflate_alloc_decompressor());
            if (!_decompressor) {
                return std::nullopt;
            }
        }
        bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
        size_t inflated = 0;
        if (deflate->libdeflate_deflate_decompress(
                _decompressor.get(), packed.constData(), size_t(packed.size()), bytes.data(), size_t(size), &inflated)
                != LIBDEFLATE_SUCCESS
            || inflated != size_t(size)) {
            return std::nullopt;
        }
    }
    if (deflate->libdeflate_crc32(0, bytes.constData(), size_t(bytes.size())) != whole->crc) {
        return std::nullopt;
    }
    _inflated += size;
    return bytes;
}

std::optional<QByteArray> EpubArchive::readAtMost(const QString& name, qint64 cap)
{
    if (std::optional<QByteArray> whole = readWhole(name, cap)) {
        return whole;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(std::clamp<qint64>(declaredSize(name).value_or(0), 0, cap)));
    const bool whole = inflate(name, cap, [&bytes](const char* data, qsizetype size) { bytes.append(data, size); });
    if (!whole) {
        return std::nullopt;
    }
    return bytes;
}

void EpubArchive::extractTo(const QString& name, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw FileSystemError::of(QStringLiteral("Cannot open file"), file);
    }
    try {
        inflate(name, _limits.entryBytes, [&file](const char* data, qsizetype size) {
            if (file.write(data, size) != size) {
                throw FileSystemError::of(QStringLiteral("Cannot write file"), file);
            }
        });
        if (!file.flush()) {
            throw FileSystemError::of(QStringLiteral("Cannot write file"), file);
        }
    } catch (...) {
        file.close();
        file.remove();
        throw;
    }
}

} // namespace kestrine
