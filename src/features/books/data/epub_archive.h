#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

using zip_t = struct zip;
struct libdeflate_decompressor;

namespace kestrine {

// Safety caps of an EPUB import, so that a crafted archive (a "zip bomb") or a book of absurd pages
// cannot fill the memory or the disk. Sized for large illustrated books: a whole book of up to
// 1 GiB in at most 50 000 files, no single chapter or image above 128 MiB once inflated, at most
// 2 GiB inflated in all, and the import's own work kept within a fixed amount of memory.
struct EpubLimits {
    qint64 fileBytes = qint64(1) << 30;
    // Files in the archive, and the size of its directory: what opening it costs.
    qint64 entryCount = 50000;
    qint64 directoryBytes = qint64(16) << 20;
    // One entry, by its declared size and by the bytes it actually inflates to.
    qint64 entryBytes = qint64(128) << 20;
    // All entries by their declared sizes, and everything one parse actually inflates.
    qint64 totalBytes = qint64(2) << 30;
    // The memory the import's texts may take at once: the package document and table of contents it
    // keeps, and the pages being read, parsed and converted side by side (see EpubWorkingMemory).
    // Pictures never count: they go from the archive to their files a piece at a time.
    qint64 workingBytes = qint64(192) << 20;
};

// An EPUB's ZIP archive read with libzip: from its file as needed (or from bytes held in memory).
// Entries are listed in index order under their exact stored names; a name stored twice is found as
// its first entry. Every read counts against the caps and throws an ArgumentError with the sentence
// the import shows before any bytes beyond a cap reach the caller.
class EpubArchive final {
public:
    ~EpubArchive();
    EpubArchive(const EpubArchive&) = delete;
    EpubArchive& operator=(const EpubArchive&) = delete;

    // None when the bytes are not a ZIP archive. Throws an ArgumentError when the archive's directory
    // passes its caps or the declared sizes of all entries together pass the total cap.
    static std::unique_ptr<EpubArchive> open(QByteArray bytes, const EpubLimits& limits);
    // The archive in the file at `path` (the file cap checked first), read from the file as entries
    // are read; none when the file cannot be read or is no ZIP archive.
    static std::unique_ptr<EpubArchive> openFile(const QString& path, const EpubLimits& limits);

    const EpubLimits& limits() const { return _limits; }
    const QStringList& names() const { return _names; }
    bool contains(const QString& name) const { return _index.contains(name); }
    // The size the archive declares for the entry; none when it declares none or has no such entry.
    std::optional<qint64> declaredSize(const QString& name) const;

    // The inflated bytes of the entry. Throws an ArgumentError over a cap and a std::runtime_error
    // when the entry is missing or cannot be inflated.
    QByteArray read(const QString& name);
    // The same, for an entry the caller can afford only up to `cap` bytes: none when it declares or
    // inflates to more (nothing beyond the cap is kept).
    std::optional<QByteArray> readAtMost(const QString& name, qint64 cap);
    // Writes the entry into a new file at `path` a piece at a time. Any failure removes the file
    // again: an ArgumentError over a cap, a std::runtime_error when the entry cannot be inflated, a
    // FileSystemError when the file cannot be written.
    void extractTo(const QString& name, const QString& path);

    static QString entryTooLargeMessage(const EpubLimits& limits);
    static QString totalTooLargeMessage(const EpubLimits& limits);
    static QString fileTooLargeMessage(const EpubLimits& limits);
    static QString tooManyEntriesMessage(const EpubLimits& limits);
    static QString workingMemoryMessage(const EpubLimits& limits);

private:
    EpubArchive(QByteArray bytes, zip_t* zip, const EpubLimits& limits);
    static std::unique_ptr<EpubArchive> adopt(QByteArray bytes, zip_t* zip, const EpubLimits& limits);
    // Inflates the entry piece by piece into `sink`, stopping past `cap` bytes (false then) or at its end.
    template <class Sink> bool inflate(const QString& name, qint64 cap, Sink&& sink);
    // What the archive's directory says of an entry that can be inflated whole: stored or deflated,
    // not encrypted, its sizes and CRC declared.
    struct WholeEntry {
        qint64 packed = 0;
        quint16 method = 0;
        quint32 crc = 0;
    };
    // The entry inflated whole by the deflate library, its size and CRC as declared; none when the
    // entry is not one of those, the library is missing, or anything does not match (the entry is
    // then read piece by piece, which tells the damage as it always did). Nothing counts against
    // the caps until it succeeds.
    std::optional<QByteArray> readWhole(const QString& name, qint64 cap);

    struct DecompressorFree {
        void operator()(libdeflate_decompressor* decompressor) const;
    };

    QByteArray _bytes;
    zip_t* _zip = nullptr;
    EpubLimits _limits;
    QStringList _names;
    QHash<QString, quint64> _index;
    QHash<quint64, qint64> _declared;
    QHash<quint64, WholeEntry> _whole;
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> _decompressor;
    qint64 _inflated = 0;
};

} // namespace kestrine
