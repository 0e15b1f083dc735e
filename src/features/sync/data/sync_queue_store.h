#pragma once

#include "core/async/clock.h"
#include "core/persistence/tables/sync_tables.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class AppDatabase;
class Executor;

namespace syncqueue {
inline const QString kFolder = QStringLiteral("folder");
inline const QString kArticle = QStringLiteral("article");
inline const QString kPending = QStringLiteral("pending");
inline const QString kSuccess = QStringLiteral("success");
inline const QString kError = QStringLiteral("error");
// Attempts of one task between resets; the last failure puts it in the error state.
inline constexpr int kMaxAttempts = 8;
// Sent tasks are deleted once their last change is older than this.
inline constexpr qint64 kCleanupAgeMs = 7LL * 24 * 60 * 60 * 1000;
// The wait after a failure, by the number of failures before it: 2, 5, 10, 30 s, then 300 s.
std::chrono::seconds retryDelay(int failuresBefore);
} // namespace syncqueue

// How a failed attempt was booked.
enum class SyncRetryOutcome { retrying, gaveUp };

// The `sync_queue` table: one task per account and (resource type, resource uuid), the newest
// change winning. A task belongs to the account that queued it (its user id) and is read only for
// that account; no task stays without one. Every statement runs on the database worker;
// nothing here waits on the network. Times come from the clock, in milliseconds since the epoch.
class SyncQueueStore final {
public:
    SyncQueueStore(std::shared_ptr<AppDatabase> db, std::shared_ptr<Clock> clock)
        : _db(std::move(db))
        , _clock(std::move(clock))
    {
    }

    const std::shared_ptr<AppDatabase>& database() const { return _db; }

    // Gives the folder (or article) row a sync id when it has none, then inserts the account's task
    // or revives its existing one, all in one transaction. False when the row does not exist.
    QCoro::Task<bool> enqueueFolder(qint64 folderId, QString op, qint64 account) const;
    QCoro::Task<bool> enqueueArticle(qint64 articleId, QString op, qint64 account) const;

    // A note deleted while the account it came from is not signed in (`signedIn`: the account that
    // is, if any): marks its rows deleted and queues its "delete" for that account, in one
    // transaction, and gives that account; none (nothing written) when it came from no account or
    // from `signedIn`. That account is the one a task of the note was queued for (the newest), else
    // the note's own user id, else (a note pulled before notes named theirs) its folder's.
    QCoro::Task<std::optional<qint64>> queueSignedOutDelete(QString noteId, std::optional<qint64> signedIn) const;
    // Whether a delete of the article with this sync id is queued, for any account, waiting or sent
    // lately: the service may still list the note, and a pull must not bring it back.
    QCoro::Task<bool> deleteQueued(QString syncId) const;

    // The account's tasks due now (pending, wait passed, attempts left), by id.
    QCoro::Task<std::vector<SyncQueueData>> dueTasks(qint64 account) const;
    // The account's tasks not sent yet: waiting, retrying or given up.
    QCoro::Task<int> unsentCount(qint64 account) const;
    // The tasks of no account: each goes to the account its note or folder names now, and those
    // that name none (the local learner's, whose data stays here) leave the queue. Returns how many
    // left.
    QCoro::Task<int> settleChangesOfNoAccount() const;
    // A task is finished or booked only while its row is still the version the sender read (its
    // change time unchanged, checked in the same statement): a change queued while the task was
    // being sent keeps the row pending with no attempts, due at once, so the next run sends it.
    //
    // Books a failed attempt of `task` as it was read: a later attempt, or the error state. With
    // `requeuedVersion` the task is also queued again as it was (an article waiting for its folder):
    // same operation, that version and a new change time.
    QCoro::Task<SyncRetryOutcome> markRetry(
        SyncQueueData task, QString failure, std::optional<qint64> requeuedVersion = std::nullopt) const;
    QCoro::Task<> markDone(SyncQueueData task) const;
    // Deletes sent tasks older than the clean-up age; returns how many.
    QCoro::Task<int> cleanup() const;
    // Every task of the account in the error state back to pending with no attempts; returns how
    // many.
    QCoro::Task<int> resetErrors(qint64 account) const;

private:
    std::shared_ptr<AppDatabase> _db;
    std::shared_ptr<Clock> _clock;
};

} // namespace kestrine
