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

    // None when the file is missing or cannot be read as a meta record.
    std::optional<ShootNoteMeta> readMeta(const QString& docId, const QDateTime& now) const;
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
