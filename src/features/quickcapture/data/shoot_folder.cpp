#include "features/quickcapture/data/shoot_folder.h"

#include "core/errors/app_failure.h"
#include "core/errors/file_system_error.h"
#include "core/storage/app_paths.h"
#include "core/storage/durable_file.h"
#include "features/quickcapture/domain/shoot_text.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <map>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcShootFolder, "kestrine.quickcapture.folder", QtWarningMsg)

// The end of a meta file's name (`Stores::shootMeta`), by which a listing knows the notes.
const QString kShootMetaSuffix = QStringLiteral(".json");

// A path of the folder, formed by its declaration: empty when a part named nothing in it.
QString shootFolderJoin(const QString& path)
{
    if (path.isEmpty()) {
        throw ArgumentError(shootInvalidIdMessage());
    }
    return path;
}

} // namespace

QString shootInvalidIdMessage()
{
    return QStringLiteral("随手拍笔记编号无效");
}

void ShootFolder::ensure() const
{
    makeFolder(_path);
}

QString ShootFolder::indexPath(std::optional<qint64> account) const
{
    return shootFolderJoin(account ? Stores::accountShootIndex.in(_path, *account) : Stores::shootIndex.in(_path));
}

std::vector<qint64> ShootFolder::indexAccounts() const
{
    ensure();
    static const QRegularExpression name(QStringLiteral("^index\\.([0-9]{1,18})\\.json$"));
    std::vector<qint64> accounts;
    for (const QString& file : QDir(_path).entryList({ QStringLiteral("index.*.json") }, QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch match = name.match(file);
        if (match.hasMatch()) {
            accounts.push_back(match.captured(1).toLongLong());
        }
    }
    return accounts;
}

std::optional<QString> ShootFolder::metaPath(const QString& docId) const
{
    if (!isShootNoteId(docId)) {
        return std::nullopt;
    }
    return shootFolderJoin(Stores::shootMeta.in(_path, docId));
}

ShootFolder::IndexRead ShootFolder::readIndex(std::optional<qint64> account) const
{
    ensure();
    try {
        const std::optional<QByteArray> bytes = readFileIfPresent(indexPath(account));
        if (!bytes) {
            return {};
        }
        return { ShootDayIndex::fromJson(json::parse(*bytes)), false };
    } catch (const std::exception& error) {
        qCWarning(lcShootFolder) << "day index unreadable:" << error.what();
    }
    return { ShootDayIndex(), true };
}

void ShootFolder::writeIndex(std::optional<qint64> account, const ShootDayIndex& index) const
{
    ensure();
    writeFileDurably(indexPath(account), index.toJsonString());
}

void ShootFolder::keepIndexAside(std::optional<qint64> account, const QDateTime& now) const
{
    const QString path = indexPath(account);
    const qint64 time = now.toMSecsSinceEpoch();
    const QString aside = shootFolderJoin(account ? Stores::accountShootIndexDamaged.in(_path, *account, time)
                                                  : Stores::shootIndexDamaged.in(_path, time));
    if (QFile::exists(path) && !QFile::rename(path, aside)) {
        // It stays where it is; the rebuilt index is written over it only once it is kept aside.
        throw FileSystemError(QStringLiteral("Cannot rename file"), path);
    }
}

ShootDayIndex ShootFolder::rebuildIndex(const std::function<bool(const QString& docId)>& belongs) const
{
    ensure();
    struct Latest {
        QString docId;
        QDateTime time;
    };
    std::map<QString, Latest> days;
    const QStringList names = QDir(_path).entryList({ QStringLiteral("*.json") }, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString docId = name.chopped(kShootMetaSuffix.size());
        if (!isShootNoteId(docId) || !belongs(docId)) {
            continue;
        }
        // Times that cannot be read stay invalid here instead of becoming "now".
        const std::optional<ShootNoteMeta> meta = readMeta(docId, QDateTime());
        if (!meta || meta->mode != ShootMode::dailyMerge || meta->docId != docId) {
            continue;
        }
        for (const ShootPoint& point : meta->points) {
            if (!point.time.isValid()) {
                continue;
            }
            Latest& latest = days[shootDayKey(point.time)];
            if (latest.docId.isEmpty() || point.time > latest.time) {
                latest = Latest { docId, point.time };
            }
        }
    }
    ShootDayIndex index;
    for (const auto& [day, latest] : days) {
        index.set(day, latest.docId);
    }
    return index;
}

ShootFolder::MetaForCapture ShootFolder::readMetaForCapture(const QString& docId, const QDateTime& now) const
{
    ensure();
    const std::optional<QString> path = metaPath(docId);
    if (!path) {
        return {};
    }
    try {
        const std::optional<QByteArray> bytes = readFileIfPresent(*path);
        if (!bytes) {
            return {};
        }
        ShootNoteMeta meta = ShootNoteMeta::fromJson(json::parse(*bytes), now);
        if (meta.docId == docId) {
            return { std::move(meta), false };
        }
        qCWarning(lcShootFolder) << "meta file names another note";
    } catch (const std::exception& error) {
        qCWarning(lcShootFolder) << "meta file unreadable:" << error.what();
    }
    return { std::nullopt, true };
}

std::optional<ShootNoteMeta> ShootFolder::readMeta(const QString& docId, const QDateTime& now) const
{
    try {
        return readMetaForCapture(docId, now).meta;
    } catch (const std::exception& error) {
        qCDebug(lcShootFolder) << "meta file unreadable:" << error.what();
        return std::nullopt;
    }
}

void ShootFolder::keepMetaAside(const QString& docId, const QDateTime& now) const
{
    const std::optional<QString> path = metaPath(docId);
    if (!path || !QFile::exists(*path)) {
        return;
    }
    const QString aside = shootFolderJoin(Stores::shootMetaDamaged.in(_path, docId, now.toMSecsSinceEpoch()));
    if (!QFile::copy(*path, aside)) {
        throw FileSystemError(QStringLiteral("Cannot copy file"), *path);
    }
}

void ShootFolder::writeMeta(const ShootNoteMeta& meta) const
{
    const std::optional<QString> path = metaPath(meta.docId);
    if (!path) {
        throw ArgumentError(shootInvalidIdMessage());
    }
    ensure();
    writeFileDurably(*path, meta.toJsonString());
}

void ShootFolder::removeMeta(const QString& docId) const
{
    ensure();
    const std::optional<QString> path = metaPath(docId);
    if (path && QFile::exists(*path) && !QFile::remove(*path)) {
        throw FileSystemError(QStringLiteral("Deletion failed"), *path);
    }
}

} // namespace kestrine
