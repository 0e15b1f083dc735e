/*
 * Keeps the queue of changes waiting to be sent, one row for each account and resource, and moves
 * its rows between pending, error and success. The enqueue calls write or revive a row in a
 * transaction; a flush then settles the ownerless changes, reads the due tasks, books each as done
 * or for a retry, and cleans up. A task handed back for booking is a snapshot, and its change time
 * decides whether the row is still the one that was read. A change made during a send therefore
 * survives the booking of that send.
 */
#include "features/sync/data/sync_queue_store.h"

#include "core/identity/learner.h"
#include "core/persistence/app_database.h"
#include "core/persistence/queued_change_owners.h"
#include "core/persistence/single_row.h"
#include "core/text/text_util.h"

#include <algorithm>
#include <array>

namespace kestrine {

namespace {

constexpr std::array<int, 8> kSyncRetryDelaysSeconds { 2, 5, 10, 30, 300, 300, 300, 300 };

// The change time tells the versions of a task apart, so a new change always moves it forward,
// even within the millisecond of the last one.
qint64 syncQueueNextChangeTime(qint64 nowMs, qint64 lastChangeMs)
{
    // With the last change at 1000 and a clock reading 1000, or one set back to 900, the result is
    // 1001.
    return std::max(nowMs, lastChangeMs + 1);
}

// The row of `task` as long as it is still the version that was read.
Expr syncQueueSameVersion(const SyncQueueData& task)
{
    // Used as the condition of the booking updates. If a task was read with change time 5000 and a
    // new change made it 5001 during the send, the update matches no row and the new change stays
    // pending.
    return SyncQueueTable::id == task.id && SyncQueueTable::lastModifyAt == task.lastModifyAt;
}

// Inserts the account's task of a resource, or revives its row: the new operation and version, now
// as its last change, pending with no attempts. The last failure's text stays until a success.
QCoro::Task<> syncQueueUpsertIn(
    Executor& tx, QString type, QString uuid, QString op, qint64 version, qint64 nowMs, qint64 account)
{
    // The account is part of the key, so a change queued for one account never overwrites another
    // account's task for the same resource.
    auto looking = selectSingle<SyncQueueTable>(tx,
        { .where = SyncQueueTable::ownerId == account && SyncQueueTable::resourceType == type
                && SyncQueueTable::resourceUuid == uuid });
    const std::optional<SyncQueueData> existing = co_await std::move(looking);
    if (!existing) {
        auto inserting
            = tx.insert(SyncQueueCompanion::insert({ .resourceType = type, .resourceUuid = uuid, .opType = op },
                { .localVersion = version, .lastModifyAt = nowMs, .ownerId = std::optional<qint64>(account) }));
        co_await std::move(inserting);
        co_return;
    }
    // Zeroing the retry time along with the attempts makes the task due at once, even if it was
    // waiting out a delay or had given up.
    SyncQueueCompanion changes { .opType = op,
        .localVersion = version,
        .lastModifyAt = syncQueueNextChangeTime(nowMs, existing->lastModifyAt),
        .syncStatus = syncqueue::kPending,
        .retryCount = qint64(0),
        .nextRetryAt = qint64(0) };
    auto updating = tx.update(std::move(changes), SyncQueueTable::id == existing->id);
    co_await std::move(updating);
}

// Gives the row (of `folders` or `articles`) its sync id when it has none, then upserts its task.
template <class T, class C>
QCoro::Task<bool> syncQueueEnqueueIn(Executor& tx, qint64 rowId, QString type, QString op, qint64 nowMs, qint64 account)
{
    // Runs inside the caller's transaction, so a new sync id and the task that refers to it are
    // stored together or not at all. A missing row gives false and queues nothing.
    auto reading = selectSingle<T>(tx, { .where = T::id == rowId });
    const std::optional<typename T::RowType> row = co_await std::move(reading);
    if (!row) {
        co_return false;
    }
    QString syncId = row->syncId.value_or(QString());
    // An empty sync id (stored by an earlier pull) names nothing: the row gets one like a new row.
    if (syncId.isEmpty()) {
        syncId = text::uuidV4();
        C changes;
        changes.syncId = std::optional<QString>(syncId);
        auto writing = tx.update(std::move(changes), T::id == rowId);
        co_await std::move(writing);
    }
    auto upserting = syncQueueUpsertIn(tx, type, syncId, op, row->version, nowMs, account);
    co_await std::move(upserting);
    co_return true;
}

// The account a note came from: the one a task of it was queued for (the newest), else the account
// that made it, else, for a pulled note (which names nobody), the account its folder was pulled for.
QCoro::Task<std::optional<qint64>> syncQueueNoteAccountIn(Executor& tx, Article row, QString syncId)
{
    // The status is not part of the condition: a task already sent still tells the account until
    // the clean-up deletes it. Equal change times are decided by the higher id.
    auto tasking = tx.selectFirst<SyncQueueTable>(
        { .where = SyncQueueTable::resourceType == syncqueue::kArticle && SyncQueueTable::resourceUuid == syncId
                && SyncQueueTable::ownerId.isNotNull() && SyncQueueTable::ownerId != Learner::nobody().ownerId(),
            .orderBy = { SyncQueueTable::lastModifyAt.desc(), SyncQueueTable::id.desc() } });
    const std::optional<SyncQueueData> task = co_await std::move(tasking);
    if (task) {
        co_return task->ownerId;
    }
    // A user id on the note ends the search, whatever account it leads to; the folder is asked
    // only when the note has none.
    if (row.userId) {
        co_return Learner::namedBy(row.userId).account();
    }
    if (!row.folderId) {
        co_return std::nullopt;
    }
    auto reading = tx.selectFirst<FoldersTable>({ .where = FoldersTable::id == *row.folderId });
    const std::optional<Folder> folder = co_await std::move(reading);
    co_return folder ? Learner::namedBy(folder->userId).account() : std::nullopt;
}

} // namespace

// The delay grows with the failures booked before this one: none gives 2 s, three give 30 s, four
// or more give 300 s. The index is clamped, so a negative or larger count stays within the table.
std::chrono::seconds syncqueue::retryDelay(int failuresBefore)
{
    const size_t index = size_t(std::clamp(failuresBefore, 0, int(kSyncRetryDelaysSeconds.size()) - 1));
    return std::chrono::seconds(std::clamp(kSyncRetryDelaysSeconds[index], 1, 300));
}

QCoro::Task<bool> SyncQueueStore::enqueueFolder(qint64 folderId, QString op, qint64 account) const
{
    const qint64 now = _clock->nowMs();
    auto body = [folderId, op, now, account](Executor& tx) -> QCoro::Task<bool> {
        return syncQueueEnqueueIn<FoldersTable, FoldersCompanion>(tx, folderId, syncqueue::kFolder, op, now, account);
    };
    auto running = _db->transaction(body);
    co_return co_await std::move(running);
}

QCoro::Task<bool> SyncQueueStore::enqueueArticle(qint64 articleId, QString op, qint64 account) const
{
    const qint64 now = _clock->nowMs();
    auto body = [articleId, op, now, account](Executor& tx) -> QCoro::Task<bool> {
        return syncQueueEnqueueIn<ArticlesTable, ArticlesCompanion>(
            tx, articleId, syncqueue::kArticle, op, now, account);
    };
    auto running = _db->transaction(body);
    co_return co_await std::move(running);
}

// Queues the delete of a note for the account it came from when that is not the account signed in.
// Gives that account, or none when nothing was written: no such note, no sync id, no known
// account, or the signed-in account's own note.
QCoro::Task<std::optional<qint64>> SyncQueueStore::queueSignedOutDelete(
    QString noteId, std::optional<qint64> signedIn) const
{
    const qint64 nowMs = _clock->nowMs();
    const QDateTime now = _clock->now();
    // This lambda is itself a coroutine and reads its captures from the closure, so `body` has to
    // stay alive until the transaction has been awaited.
    auto body = [noteId, nowMs, now, signedIn](Executor& tx) -> QCoro::Task<std::optional<qint64>> {
        // Several rows can share the file name. The one with the lowest id supplies the sync id,
        // the version and the account, while the deletion mark below goes on all of them.
        const Expr ofTheNote = ArticlesTable::fileName == noteId + QStringLiteral(".md");
        auto reading = tx.selectFirst<ArticlesTable>({ .where = ofTheNote, .orderBy = { ArticlesTable::id.asc() } });
        const std::optional<Article> row = co_await std::move(reading);
        const QString syncId = row ? row->syncId.value_or(QString()) : QString();
        if (syncId.isEmpty()) {
            co_return std::nullopt;
        }
        auto finding = syncQueueNoteAccountIn(tx, *row, syncId);
        const std::optional<qint64> account = co_await std::move(finding);
        // With nobody signed in, `signedIn` is empty and equals no account found, so the delete is
        // queued.
        if (!account || account == signedIn) {
            co_return std::nullopt;
        }
        // The rows stay, marked deleted, until the service has the delete: they name the note's
        // file for the request, and no list shows them meanwhile.
        auto marking = tx.update(ArticlesCompanion { .deletedAt = std::optional<QDateTime>(now) }, ofTheNote);
        co_await std::move(marking);
        auto upserting = syncQueueUpsertIn(
            tx, syncqueue::kArticle, syncId, QStringLiteral("delete"), row->version, nowMs, *account);
        co_await std::move(upserting);
        co_return account;
    };
    auto running = _db->transaction(body);
    co_return co_await std::move(running);
}

// Looks at neither account nor status: a delete queued for anyone counts, including one that gave
// up or one already sent and not yet cleaned up.
QCoro::Task<bool> SyncQueueStore::deleteQueued(QString syncId) const
{
    auto looking = _db->selectFirst<SyncQueueTable>({ .where = SyncQueueTable::resourceType == syncqueue::kArticle
            && SyncQueueTable::resourceUuid == syncId && SyncQueueTable::opType == QStringLiteral("delete") });
    const std::optional<SyncQueueData> task = co_await std::move(looking);
    co_return task.has_value();
}

// A task that failed at 10000 ms with a 2 s delay is due from 12000 on. Id order is what the
// sender's stable sort keeps within each kind of resource.
QCoro::Task<std::vector<SyncQueueData>> SyncQueueStore::dueTasks(qint64 account) const
{
    const qint64 now = _clock->nowMs();
    auto selecting = _db->select<SyncQueueTable>(
        { .where = SyncQueueTable::syncStatus == syncqueue::kPending && SyncQueueTable::nextRetryAt <= now
                && SyncQueueTable::retryCount < qint64(syncqueue::kMaxAttempts) && SyncQueueTable::ownerId == account,
            .orderBy = { SyncQueueTable::id.asc() } });
    co_return co_await std::move(selecting);
}

// Also counts tasks still waiting out a delay and those that gave up, so it can exceed the number
// of due tasks.
QCoro::Task<int> SyncQueueStore::unsentCount(qint64 account) const
{
    auto counting
        = _db->selectRaw(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE owner_id = ? AND sync_status IN (?, ?)"),
            { account, syncqueue::kPending, syncqueue::kError });
    const SqlResult count = co_await std::move(counting);
    co_return int(count.value(0, 0).toInt());
}

// Has to run before the due tasks are read if a change that gains an owner here is to go out in
// the same run, since that query matches on the owner.
QCoro::Task<int> SyncQueueStore::settleChangesOfNoAccount() const
{
    std::function<int(Connection&)> settle = [](Connection& c) { return settleQueuedChangesOfNoAccount(c); };
    auto settling = _db->run(std::move(settle), TableSet { SyncQueueTable::info().name() });
    co_return co_await std::move(settling);
}

// Books one failure. With `requeuedVersion` the row also takes the task's operation, that version
// and a new change time, after which the passed `task` no longer matches the row and cannot be
// used to book again.
QCoro::Task<SyncRetryOutcome> SyncQueueStore::markRetry(
    SyncQueueData task, QString failure, std::optional<qint64> requeuedVersion) const
{
    const qint64 now = _clock->nowMs();
    const qint64 attempts = task.retryCount + 1;
    SyncQueueCompanion changes { .retryCount = attempts, .errorMsg = std::optional<QString>(failure) };
    SyncRetryOutcome outcome = SyncRetryOutcome::retrying;
    if (attempts >= syncqueue::kMaxAttempts) {
        changes.syncStatus = syncqueue::kError;
        outcome = SyncRetryOutcome::gaveUp;
    } else {
        // Takes the count before this failure, so the first one waits 2 s, not 5.
        const std::chrono::milliseconds wait = syncqueue::retryDelay(int(task.retryCount));
        changes.nextRetryAt = now + wait.count();
    }
    if (requeuedVersion) {
        changes.opType = task.opType;
        changes.localVersion = *requeuedVersion;
        changes.lastModifyAt = syncQueueNextChangeTime(now, task.lastModifyAt);
    }
    auto updating = _db->update(std::move(changes), syncQueueSameVersion(task));
    const int booked = co_await std::move(updating);
    // A newer change revived the row meanwhile: it waits for no one and keeps no attempt.
    co_return booked > 0 ? outcome : SyncRetryOutcome::retrying;
}

// The change time stays as it was, because it is the row's version; the clean-up therefore
// measures age from the last change, not from the success.
QCoro::Task<> SyncQueueStore::markDone(SyncQueueData task) const
{
    SyncQueueCompanion changes { .syncStatus = syncqueue::kSuccess, .errorMsg = std::optional<QString>() };
    auto updating = _db->update(std::move(changes), syncQueueSameVersion(task));
    co_await std::move(updating);
}

// Deletes successes only, so pending and failed changes are kept however old they are. A change
// that waited longer than the age limit before it was sent can go in the clean-up of that same
// run.
QCoro::Task<int> SyncQueueStore::cleanup() const
{
    const qint64 before = _clock->nowMs() - syncqueue::kCleanupAgeMs;
    auto deleting = _db->deleteWhere<SyncQueueTable>(
        SyncQueueTable::syncStatus == syncqueue::kSuccess && SyncQueueTable::lastModifyAt < before);
    co_return co_await std::move(deleting);
}

QCoro::Task<int> SyncQueueStore::resetErrors(qint64 account) const
{
    // The attempts must return to zero with the status, since a pending task at the attempt limit
    // is never due.
    SyncQueueCompanion changes { .syncStatus = syncqueue::kPending, .retryCount = qint64(0), .nextRetryAt = qint64(0) };
    auto updating = _db->update(
        std::move(changes), SyncQueueTable::syncStatus == syncqueue::kError && SyncQueueTable::ownerId == account);
    co_return co_await std::move(updating);
}

} // namespace kestrine
