#pragma once

#include "features/quickcapture/domain/shoot_day_index.h"
#include "features/quickcapture/domain/shoot_models.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kestrine {

// The quick-capture folder: the day index "index.json" and one meta file "<note id>.json" per
// note. Every call blocks on the file system (the store runs them on a worker, one at a time) and
// creates the folder first. Only note ids (UUID texts) name meta files; any other id names none.
class ShootFolder final {
public:
    static constexpr const char* kIndexName = "index.json";

    explicit ShootFolder(QString path)
        : _path(std::move(path))
    {
    }

    const QString& path() const { return _path; }
    QString indexPath() const;
    // None for an id that is not a note id.
    std::optional<QString> metaPath(const QString& docId) const;

    // The day index; empty when there is none. An index that cannot be read (not JSON, not an
    // object) is not lost: it is kept aside as "index-damaged-<epoch ms>.json", and the index is
    // rebuilt from the meta files and written in its place.
    ShootDayIndex readIndex(const QDateTime& now) const;
    void writeIndex(const ShootDayIndex& index) const;
    // The day index as the meta files tell it: for each day, the daily note with the latest photo
    // of that day. Photos whose time cannot be read are left out.
    ShootDayIndex rebuildIndex() const;

    // None when the file is missing or cannot be read as the meta record of `docId` (a record that
    // names another note is refused, as the index rebuild refuses it).
    std::optional<ShootNoteMeta> readMeta(const QString& docId, const QDateTime& now) const;
    // For a capture into `docId`: the record, or none when there is no file; `damaged` when there is
    // a file that cannot be read as this note's record (not JSON, no record, or the record of
    // another note), which the capture keeps aside and rebuilds instead of writing into another
    // note's record.
    struct MetaForCapture {
        std::optional<ShootNoteMeta> meta;
        bool damaged = false;
    };
    MetaForCapture readMetaForCapture(const QString& docId, const QDateTime& now) const;
    // Copies the meta file of `docId` to "<id>-damaged-<epoch ms>.json" (which names no note), so
    // a damaged record is not lost when it is replaced.
    void keepMetaAside(const QString& docId, const QDateTime& now) const;
    // Refuses a record whose id is not a note id (ArgumentError).
    void writeMeta(const ShootNoteMeta& meta) const;
    // Removes the meta file when there is one.
    void removeMeta(const QString& docId) const;

private:
    void ensure() const;

    QString _path;
};

// The sentence of an id that may not name a file.
QString shootInvalidIdMessage();

} // namespace kestrine
