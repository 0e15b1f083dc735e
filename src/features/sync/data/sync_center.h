#pragma once

#include "core/async/clock.h"
#include "core/providers/providers.h"
#include "core/session/account_guard.h"
#include "core/storage/backup_archive.h"

#include "core/json/json.h"
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kestrine {

class AppDatabase;
class AppPaths;

// How much waits for the service and when a sync last completed.
struct SyncSnapshot {
    int pendingCount = 0;
    std::optional<QDateTime> lastCompletedAt;
    bool operator==(const SyncSnapshot&) const = default;
};

// The sync centre of one learner (the guard of the account it was made for, or of the device for
// the local learner): its status, the record of a completed sync, and backup and restore of the
// whole storage root. It reads the database from the container at every call, so after a restore it
// works on the reopened one. Archive work runs on the thread pool; progress (files done of total)
// reaches the caller's thread.
class SyncCenter final {
public:
    SyncCenter(ProviderContainer& container, AccountGuard learner);

    // The learner's user id: the account's, -1 for the local learner.
    qint64 userId() const { return _learner.ownerId(); }

    // Fails when a query fails or the stored pending changes are not valid JSON.
    QCoro::Task<SyncSnapshot> snapshot() const;
    // The pending change objects stored under "sync.queue.<user id>", in order.
    QCoro::Task<std::vector<Json>> pendingChanges() const;
    // Records now as the completion of the learner's last sync (`Stores::syncLastCompleted`).
    QCoro::Task<> markSyncCompleted() const;
    // Writes "vellumix-backup-<ms>.zip" into `targetDir` (trimmed; created when missing) or, when
    // that is empty, into the backups folder. Returns the archive's full path.
    QCoro::Task<QString> writeBackup(std::optional<QString> targetDir, backuparchive::Progress progress = {}) const;
    // The whole restore: holds the restore pause, extracts and checks the archive in a staging
    // folder on the root's volume, closes the database, swaps the trees (keeping "backups"),
    // invalidates the database provider and raises the notes refresh counter. A failure before the
    // swap leaves the library as it was; the database is opened again in any case.
    QCoro::Task<> restoreBackup(QString archivePath, backuparchive::Progress progress = {}) const;

private:
    std::shared_ptr<AppDatabase> database() const;
    std::shared_ptr<Clock> clock() const;
    std::shared_ptr<AppPaths> paths() const;

    QPointer<ProviderContainer> _container;
    AccountGuard _learner;
};

} // namespace kestrine
