#include "features/books/data/epub_archive.h"

#include "core/errors/app_failure.h"

#include <QFile>

#include <zip.h>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <stdexcept>

namespace kestrine {

namespace {

QString archiveMegabytes(qint64 bytes)
{
    return QString::number(bytes / (1 << 20));
}

// A book is read into a fresh buffer of many megabytes; touching it page by page costs more than
// the copy itself on some machines. Huge pages, where the system offers them, cut that cost.
void archiveAdviseHugePages(QByteArray& buffer)
{
#ifdef Q_OS_LINUX
    constexpr quintptr huge = 2 << 20;
    const auto start = (quintptr(buffer.data()) + huge - 1) & ~(huge - 1);
    const auto end = (quintptr(buffer.data()) + quintptr(buffer.size())) & ~(huge - 1);
    if (end > start) {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
#else
    Q_UNUSED(buffer)
#endif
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

EpubArchive::EpubArchive(QByteArray bytes, zip_t* zip, const EpubLimits& limits)
    : _bytes(std::move(bytes))
    , _zip(zip)
    , _limits(limits)
{
}

EpubArchive::~EpubArchive()
{
    if (_zip) {
        zip_discard(_zip);
    }
}

std::unique_ptr<EpubArchive> EpubArchive::open(QByteArray bytes, const EpubLimits& limits)
{
    zip_error_t error;
    zip_error_init(&error);
    // The buffer stays owned by the archive object; libzip only reads it.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!zip) {
        zip_source_free(source);
        return nullptr;
    }
    std::unique_ptr<EpubArchive> archive(new EpubArchive(std::move(bytes), zip, limits));
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    qint64 declaredTotal = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw) {
            continue;
        }
        const QString name = QString::fromUtf8(raw);
        archive->_names.append(name);
        if (!archive->_index.contains(name)) {
            archive->_index.insert(name, zip_uint64_t(i));
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
            const qint64 declared
                = stat.size > zip_uint64_t(limits.totalBytes) ? limits.totalBytes + 1 : qint64(stat.size);
            archive->_declared.insert(zip_uint64_t(i), declared);
            declaredTotal += declared;
            if (declaredTotal > limits.totalBytes) {
                throw ArgumentError(totalTooLargeMessage(limits));
            }
        }
    }
    return archive;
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
    QByteArray bytes(qsizetype(file.size()), Qt::Uninitialized);
    archiveAdviseHugePages(bytes);
    if (file.read(bytes.data(), bytes.size()) != bytes.size()) {
        return nullptr;
    }
    return open(std::move(bytes), limits);
}

QByteArray EpubArchive::read(const QString& name)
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
    zip_file_t* file = zip_fopen_index(_zip, index, 0);
    if (!file) {
        throw std::runtime_error("cannot open entry");
    }
    // Inflated straight into one buffer kept for the archive's life and sized by the declared size
    // (grown if that was too small): the pictures of a book are read one after another, and a fresh
    // allocation of each costs more than inflating it. A caller still holding the last result keeps it.
    if (!_buffer.isDetached()) {
        _buffer = QByteArray();
    }
    QByteArray& data = _buffer;
    data.resize(qsizetype(std::max<qint64>(declared, 0)));
    qsizetype filled = 0;
    while (true) {
        if (filled == data.size()) {
            data.resize(qsizetype(
                std::min<qint64>(std::max<qint64>(64 * 1024, qint64(data.size()) * 2), _limits.entryBytes + 1)));
        }
        const zip_int64_t got = zip_fread(file, data.data() + filled, zip_uint64_t(data.size() - filled));
        if (got < 0) {
            zip_fclose(file);
            throw std::runtime_error("cannot inflate entry");
        }
        if (got == 0) {
            break;
        }
        filled += qsizetype(got);
        // The declared size may lie: the bytes actually inflated are counted against the caps too.
        if (filled > _limits.entryBytes) {
            zip_fclose(file);
            throw ArgumentError(entryTooLargeMessage(_limits));
        }
        if (_inflated + filled > _limits.totalBytes) {
            zip_fclose(file);
            throw ArgumentError(totalTooLargeMessage(_limits));
        }
    }
    data.truncate(filled);
    zip_fclose(file);
    _inflated += data.size();
    return data;
}

} // namespace kestrine
