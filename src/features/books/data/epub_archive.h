#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

using zip_t = struct zip;

namespace kestrine {

// Safety caps of an EPUB import, so that a crafted archive (a "zip bomb") cannot fill the memory or
// the disk. Sized for large illustrated books: a whole book of up to 1 GiB, no single chapter or
// image above 128 MiB once inflated, and at most 2 GiB inflated in all.
struct EpubLimits {
    qint64 fileBytes = qint64(1) << 30;
    // One entry, by its declared size and by the bytes it actually inflates to.
    qint64 entryBytes = qint64(128) << 20;
    // All entries by their declared sizes, and everything one parse actually inflates.
    qint64 totalBytes = qint64(2) << 30;
};

// An EPUB's ZIP archive held whole in memory (one copy of the file) and read with libzip. Entries
// are listed in index order under their exact stored names; a name stored twice is found as its
// first entry. Reading an entry over a cap throws an ArgumentError with the sentence the import
// shows, before any of its bytes reach the caller.
class EpubArchive final {
public:
    ~EpubArchive();
    EpubArchive(const EpubArchive&) = delete;
    EpubArchive& operator=(const EpubArchive&) = delete;

    // None when the bytes are not a ZIP archive. Throws an ArgumentError when the declared sizes of
    // all entries together pass the total cap.
    static std::unique_ptr<EpubArchive> open(QByteArray bytes, const EpubLimits& limits);
    // Reads the file at `path` (the file cap checked first) and opens it; none when the file cannot be
    // read or is no ZIP archive.
    static std::unique_ptr<EpubArchive> openFile(const QString& path, const EpubLimits& limits);

    const QStringList& names() const { return _names; }
    bool contains(const QString& name) const { return _index.contains(name); }
    // The inflated bytes of the entry (sharing a buffer that the next read reuses when the caller
    // let go of it). Throws an ArgumentError over a cap and a std::runtime_error
    // when the entry is missing or cannot be inflated.
    QByteArray read(const QString& name);

    static QString entryTooLargeMessage(const EpubLimits& limits);
    static QString totalTooLargeMessage(const EpubLimits& limits);
    static QString fileTooLargeMessage(const EpubLimits& limits);

private:
    EpubArchive(QByteArray bytes, zip_t* zip, const EpubLimits& limits);

    QByteArray _bytes;
    QByteArray _buffer;
    zip_t* _zip = nullptr;
    EpubLimits _limits;
    QStringList _names;
    QHash<QString, quint64> _index;
    QHash<quint64, qint64> _declared;
    qint64 _inflated = 0;
};

} // namespace kestrine
