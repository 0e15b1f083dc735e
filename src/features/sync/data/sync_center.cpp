#include "features/sync/data/sync_center.h"

#include "core/async/async_providers.h"
#include "core/async/run_on_worker.h"
#include "core/errors/file_system_error.h"
#include "core/persistence/app_database.h"
#include "core/persistence/app_metadata.h"
#include "core/persistence/persistence_providers.h"
#include "core/session/account_guard.h"
#include "core/storage/app_paths.h"
#include "core/storage/restore_pause.h"
#include "core/storage/restore_stops.h"
#include "core/storage/storage_providers.h"
#include "features/notes/notes_providers.h"
#include "features/sync/data/sync_queue_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

namespace kestrine {

Q_LOGGING_CATEGORY(lcSyncCenter, "kestrine.sync.centre", QtWarningMsg)

namespace {

// Hands worker-thread progress to the caller's thread, where the page shows it.
backuparchive::Progress syncCenterPostProgress(backuparchive::Progress progress)
{
    if (!progress) {
        return {};
    }
    auto shared = std::make_shared<backuparchive::Progress>(std::move(progress));
    QObject* context = QCoreApplication::instance();
    return [shared, context](int done, int total) {
        QMetaObject::invokeMethod(
            context, [shared, done, total] { (*shared)(done, total); }, Qt::QueuedConnection);
    };
}

std::optional<QDateTime> syncCenterParseTime(const QString& text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) {
        time = QDateTime::fromString(text, Qt::ISODate);
    }
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

QCoro::Task<> syncCenterRemoveFolder(QString folder)
{
    auto removing = runOnWorker([folder] { QDir(folder).removeRecursively(); });
    co_await std::move(removing);
}

} // namespace

SyncCenter::SyncCenter(ProviderContainer& container, AccountGuard learner)
    : _container(&container)
    , _learner(std::move(learner))
{
}

std::shared_ptr<AppDatabase> SyncCenter::database() const
{
    if (!_container) {
        throw StateError(QStringLiteral("数据库已关闭"));
    }
    return _container->read(appDatabaseProvider);
}

std::shared_ptr<Clock> SyncCenter::clock() const
{
    if (!_container) {
        throw StateError(QStringLiteral("数据库已关闭"));
    }
    return _container->read(clockProvider);
}

std::shared_ptr<AppPaths> SyncCenter::paths() const
{
    if (!_container) {
        throw StateError(QStringLiteral("数据库已关闭"));
    }
    return _container->read(appPathsProvider);
}

QCoro::Task<std::vector<Json>> SyncCenter::pendingChanges() const
{
    const std::shared_ptr<AppDatabase> db = database();
    auto reading = appmetadata::read(*db, Stores::legacyPendingChanges.of(userId()));
    const std::optional<QString> stored = co_await std::move(reading);
    std::vector<Json> changes;
    if (!stored || stored->isEmpty()) {
        co_return changes;
    }
    const Json value = json::parse(stored->toUtf8());
    if (!value.is_array()) {
        co_return changes;
    }
    for (const Json& element : value) {
        if (element.is_object()) {
            changes.push_back(element);
        }
    }
    co_return changes;
}

QCoro::Task<SyncSnapshot> SyncCenter::snapshot() const
{
    const std::shared_ptr<AppDatabase> db = database();
    // The queue holds what waits for the signed-in account (the sent tasks wait no more): its own
    // tasks, since another account's go out only when that one signs in. Only what a run will send
    // counts: the local learner counts none, since nothing is sent for it.
    qint64 queued = 0;
    if (_learner.isSignedIn()) {
        const SyncQueueStore queue(db, clock());
        auto counting = queue.unsentCount(_learner.ownerId());
        queued = co_await std::move(counting);
    }
    auto reading = appmetadata::read(*db, Stores::syncLastCompleted.of(userId()));
    const std::optional<QString> last = co_await std::move(reading);
    auto changing = pendingChanges();
    const std::vector<Json> changes = co_await std::move(changing);
    SyncSnapshot snapshot;
    snapshot.pendingCount = static_cast<int>(queued) + static_cast<int>(changes.size());
    if (last) {
        snapshot.lastCompletedAt = syncCenterParseTime(*last);
    }
    co_return snapshot;
}

QCoro::Task<> SyncCenter::markSyncCompleted() const
{
    const std::shared_ptr<AppDatabase> db = database();
    const QDateTime now = clock()->now().toUTC();
    auto writing
        = appmetadata::write(*db, Stores::syncLastCompleted.of(userId()), now.toString(Qt::ISODateWithMs), now);
    co_await std::move(writing);
}

QCoro::Task<QString> SyncCenter::writeBackup(std::optional<QString> targetDir, backuparchive::Progress progress) const
{
    const std::shared_ptr<AppDatabase> db = database();
    const qint64 nowMs = clock()->nowMs();
    const std::shared_ptr<AppPaths> storage = paths();
    auto rooting = storage->root();
    const QString root = co_await std::move(rooting);
    auto backing = storage->backups();
    const QString backups = co_await std::move(backing);
    const QString chosen = targetDir ? targetDir->trimmed() : QString();
    const QString folder = chosen.isEmpty() ? backups : chosen;
    if (!QDir().mkpath(folder)) {
        throw FileSystemError(QStringLiteral("Cannot create directory"), folder);
    }
    const QString archive = Stores::backupArchive.in(folder, nowMs);
    // A consistent copy of the database through SQLite itself (never the live file and its log),
    // in the backups folder, which no archive holds.
    const QString snapshot = Stores::databaseSnapshot.in(backups, nowMs);
    QFile::remove(snapshot);
    auto copying = db->executeRaw(QStringLiteral("VACUUM INTO ?"), { snapshot });
    co_await std::move(copying);
    const backuparchive::Progress report = syncCenterPostProgress(std::move(progress));
    std::exception_ptr error;
    try {
        auto writing = runOnWorker(
            [root, archive, snapshot, report] { backuparchive::writeArchive(root, archive, snapshot, report); });
        co_await std::move(writing);
    } catch (...) {
        error = std::current_exception();
    }
    QFile::remove(snapshot);
    if (error) {
        std::rethrow_exception(error);
    }
    co_return archive;
}

QCoro::Task<> SyncCenter::restoreBackup(QString archivePath, backuparchive::Progress progress) const
{
    const QPointer<ProviderContainer> container = _container;
    if (!container) {
        throw StateError(QStringLiteral("数据库已关闭"));
    }
    // Set when the program ends, also while the restore waits for the writers: the extraction then
    // stops within the piece it writes.
    const RestoreStops::Stop stop = container->read(restoreStopsProvider)->begin();
    const VolumeSpace volume = container->read(volumeSpaceProvider);
    auto holding = container->read(restorePauseProvider)->hold();
    const RestorePause::Pass pass = co_await std::move(holding);
    auto rooting = paths()->root();
    const QString root = co_await std::move(rooting);
    const qint64 nowMs = clock()->nowMs();
    // Staging and the old tree stay on the root's own volume, so the swap is a set of renames.
    const QString staging = Stores::restoreStaging.in(root, nowMs);
    const QString aside = Stores::restoreAside.in(root, nowMs);
    backuparchive::ExtractOptions options;
    options.maxSchemaVersion = AppDatabase::schemaVersion;
    options.progress = syncCenterPostProgress(std::move(progress));
    options.volume = volume;
    auto extracting = runOnWorker([archivePath, staging, options, stop]() mutable {
        options.stop = stop.get();
        QDir(staging).removeRecursively();
        if (!QDir().mkpath(staging)) {
            throw FileSystemError(QStringLiteral("Cannot create directory"), staging);
        }
        try {
            backuparchive::extractArchive(archivePath, staging, options);
        } catch (...) {
            // Removed here, not by the caller: after a stop at the program's end no caller runs
            // again, and what stayed in the root would go into the next backup.
            QDir(staging).removeRecursively();
            throw;
        }
    });
    co_await std::move(extracting);
    if (!container) {
        // Nobody is left to restore for; what was extracted must not stay in the root, where the
        // next backup would carry it.
        auto clearing = syncCenterRemoveFolder(staging);
        co_await std::move(clearing);
        co_return;
    }
    const std::shared_ptr<AppDatabase> db = container->read(appDatabaseProvider);
    co_await db->close();
    std::exception_ptr error;
    try {
        auto swapping = runOnWorker([root, staging, aside] { backuparchive::swapRoot(root, staging, aside); });
        co_await std::move(swapping);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        qCWarning(lcSyncCenter) << "the restore could not replace the library; the old one stays";
        auto clearing = syncCenterRemoveFolder(staging);
        co_await std::move(clearing);
    }
    // Whatever happened, the next reader opens the database that is in place now.
    if (container) {
        container->invalidate(appDatabaseProvider);
        container->notifier(notesRefreshCounter).bump();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace kestrine
