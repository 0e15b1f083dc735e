/*
 * Writes ZIP archives into memory through libzip, then alters finished ones byte by byte. The
 * archive goes into a growable buffer source, which is read back once closing has filled it. The
 * altering functions find an entry by record signature and name and overwrite bytes in place, so
 * the archive keeps its length and its offsets do not shift.
 */
#include "support/zip_builder.h"

#include <zip.h>

#include <stdexcept>

namespace kestrine::test {

QByteArray buildZip(const std::vector<std::pair<QString, QByteArray>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) {
        throw std::runtime_error("zip buffer");
    }
    // Closing the archive gives up its reference to the source; this extra one keeps the buffer
    // readable afterwards and is released at the end.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer);
        throw std::runtime_error("zip open");
    }
    for (const auto& [name, bytes] : entries) {
        // The archive copies nothing until it is closed, so each entry keeps its own copy alive.
        void* copy = malloc(size_t(bytes.size()) + 1);
        memcpy(copy, bytes.constData(), size_t(bytes.size()));
        // The last argument makes libzip free the copy along with the source. The spare byte
        // allocated above means an empty entry never asks malloc for zero bytes.
        zip_source_t* entry = zip_source_buffer(archive, copy, zip_uint64_t(bytes.size()), 1);
        if (!entry || zip_file_add(archive, name.toUtf8().constData(), entry, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(entry);
            zip_discard(archive);
            zip_source_free(buffer);
            throw std::runtime_error("zip add");
        }
    }
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        zip_source_free(buffer);
        throw std::runtime_error("zip close");
    }
    QByteArray out;
    zip_stat_t stat;
    if (zip_source_open(buffer) == 0) {
        if (zip_source_stat(buffer, &stat) == 0) {
            out.resize(qsizetype(stat.size));
            zip_source_read(buffer, out.data(), stat.size);
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}

namespace {

// Writes `value` at `localAt` of the entry's local header and at `centralAt` of its central one.
int patchEntryHeaders(QByteArray& zip, const QByteArray& name, int localAt, int centralAt, quint32 value)
{
    // ZIP fields are little-endian: the bytes 05 00 read as 5.
    const auto u16 = [&zip](qsizetype at) { return quint16(uchar(zip[at])) | quint16(uchar(zip[at + 1])) << 8; };
    const auto put32 = [&zip](qsizetype at, quint32 word) {
        for (int i = 0; i < 4; ++i) {
            zip[at + i] = char((word >> (8 * i)) & 0xFF);
        }
    };
    int patched = 0;
    for (qsizetype at = 0; at + 46 < zip.size(); ++at) {
        // A local header has its name length at 26 and its name at 30; a central one has them at
        // 28 and 46.
        if (zip.mid(at, 4) == QByteArray("PK\x03\x04", 4) && zip.mid(at + 30, u16(at + 26)) == name) {
            put32(at + localAt, value);
            ++patched;
        } else if (zip.mid(at, 4) == QByteArray("PK\x01\x02", 4) && zip.mid(at + 46, u16(at + 28)) == name) {
            put32(at + centralAt, value);
            ++patched;
        }
    }
    return patched;
}

} // namespace

int declareEntrySize(QByteArray& zip, const QByteArray& name, quint32 size)
{
    // The central header has one more two-byte field near its start, so the same field lies two
    // bytes later there.
    return patchEntryHeaders(zip, name, 22, 24, size);
}

int declareEntryCrc(QByteArray& zip, const QByteArray& name, quint32 crc)
{
    return patchEntryHeaders(zip, name, 14, 16, crc);
}

bool damageEntryData(QByteArray& zip, const QByteArray& name)
{
    const auto u16 = [&zip](qsizetype at) { return quint16(uchar(zip[at])) | quint16(uchar(zip[at + 1])) << 8; };
    const auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    // The central directory's sizes and offsets are the ones a reader trusts.
    for (qsizetype at = zip.lastIndexOf(QByteArray("PK\x01\x02", 4)); at >= 0;
         at = at == 0 ? -1 : zip.lastIndexOf(QByteArray("PK\x01\x02", 4), at - 1)) {
        if (at + 46 > zip.size() || zip.mid(at + 46, u16(at + 28)) != name) {
            continue;
        }
        const qsizetype stored = qsizetype(u32(at + 20));
        const qsizetype local = qsizetype(u32(at + 42));
        // The name and extra lengths come from the local header, whose extra field may differ from
        // the central one. With the header at 0, a five-byte name and no extra field, the data
        // starts at 35.
        const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
        // An entry without compressed bytes, or one whose data would run past the end, is left
        // untouched.
        if (stored <= 0 || data + stored > zip.size()) {
            return false;
        }
        // A deflate block of the reserved type: no inflater reads past its first byte.
        zip.replace(data, stored, QByteArray(stored, '\xFF'));
        return true;
    }
    return false;
}

} // namespace kestrine::test
