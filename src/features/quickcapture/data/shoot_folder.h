#pragma once

#include "features/quickcapture/domain/shoot_day_index.h"
#include "features/quickcapture/domain/shoot_models.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kestrine {

// The quick-capture folder: the day indexes and one meta file "<note id>.json" per note. Each learner
// has a day index of its own: the local learner "index.json" (where versions before kept every
// learner's entries), an account "index.<account>.json" (`Stores::shootIndex`, ...). Every call
// blocks on the file system (the store runs them on a worker, one at a time) and creates the folder
// first. Only note ids (UUID texts) name meta files; any other id names none.
class ShootFolder final {
public:
    explicit ShootFolder(QString path)
        : _path(std::move(path))
    {
    }

    const QString& path() const { return _path; }
    // The day index of `account`; none: the local learner's.
    QString indexPath(std::optional<qint64> account) const;
    // The accounts that have a day index here.
    std::vector<qint64> indexAccounts() const;
    // None for an id that is not a note id.
    std::optional<QString> metaPath(const QString& docId) const;

    // The day index of `account` as its file holds it: empty when there is none, `damaged` when the
    // file cannot be read (not JSON, not an object).
    struct IndexRead {
        ShootDayIndex index;
        bool damaged = false;
    };
    IndexRead readIndex(std::optional<qint64> account) const;
    void writeIndex(std::optional<qint64> account, const ShootDayIndex& index) const;
    // Renames the day index of `account` to "index-damaged-<epoch ms>.json" (an account's to
    // "index.<account>-damaged-<epoch ms>.json"), which names no index, so it is not lost when it is
    // rebuilt.
    void keepIndexAside(std::optional<qint64> account, const QDateTime& now) const;
    // The day index as the meta files tell it, of the notes `belongs` takes: for each day, the daily
    // note with the latest photo of that day. Photos whose time cannot be read are left out.
    ShootDayIndex rebuildIndex(const std::function<bool(const QString& docId)>& belongs) const;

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
