/*
 * Ties local changes of folders and articles to an account and stores them in the persistent
 * queue, and hands flushes, pulls and retries to the container's one coordinator. The enqueue
 * routines first wait for a restore pass and only then read the database, because a restore may
 * replace it. AccountGuard::ofChange then decides whose change it is, and SyncQueueStore records
 * it. A folder change also starts a flush, while an article change waits for a later run. Nothing
 * is kept here between calls: the shared state lives in the container, which can vanish during a
 * wait.
 */
#include "features/sync/sync_providers.h"

#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/single_row.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "core/storage/restore_pause.h"
#include "core/storage/storage_providers.h"
#include "features/auth/auth_providers.h"
#include "features/notes/notes_providers.h"
#include "features/sync/data/article_file_store.h"
#include "features/sync/data/sync_center.h"
#include "features/sync/data/sync_queue_coordinator.h"
#include "features/sync/data/sync_queue_store.h"

#include <QPointer>
#include <QSet>

namespace kestrine {

namespace {

// Runs a flush nobody waits for; its result is the coordinator's business.
QCoro::Task<> syncProvidersFlushInBackground(std::shared_ptr<SyncQueueCoordinator> coordinator)
{
    // The shared pointer is a by-value parameter, so the coroutine's frame keeps the coordinator
    // alive until the flush ends, though no caller holds the task.
    auto flushing = coordinator->flush();
    co_await std::move(flushing);
}

// Waits out a restore, then gives the queue of the database the container holds now.
QCoro::Task<std::optional<RestorePause::Pass>> syncProvidersEnter(QPointer<ProviderContainer> container)
{
    // The container is used here before any check, so callers must pass a live one. It is tested
    // again after the wait, and an empty result tells the caller that it is gone.
    auto entering = container->read(restorePauseProvider)->enter();
    RestorePause::Pass pass = co_await std::move(entering);
    if (!container) {
        co_return std::nullopt;
    }
    co_return std::optional<RestorePause::Pass>(std::move(pass));
}

// Reads the database at the moment of the call. Call it with a pass in hand: a store built before
// the wait could still point at the database from before the restore.
SyncQueueStore syncProvidersQueue(ProviderContainer& container)
{
    return SyncQueueStore(container.read(appDatabaseProvider), container.read(clockProvider));
}

// One statement over the queue once a restore is out of the way; its count of rows.
QCoro::Task<int> syncProvidersCount(
    QPointer<ProviderContainer> access, std::function<QCoro::Task<int>(const SyncQueueStore&)> statement)
{
    auto entering = syncProvidersEnter(access);
    const std::optional<RestorePause::Pass> pass = co_await std::move(entering);
    if (!pass) {
        // A vanished container counts as no rows.
        co_return 0;
    }
    const SyncQueueStore queue = syncProvidersQueue(*access);
    // The statement gets the store by reference, so the store has to stay in this frame until the
    // awaited task is done. The pass is held just as long.
    auto running = statement(queue);
    co_return co_await std::move(running);
}

} // namespace

std::shared_ptr<SyncQueueCoordinator> buildSyncQueueCoordinator(Ref& ref)
{
    // Watches nothing, so a change of session does not build a second coordinator.
    return std::make_shared<SyncQueueCoordinator>(ref.container());
}

std::shared_ptr<SyncCenter> buildSyncCenter(Ref& ref)
{
    // Whether anyone uses the library yet: a session that is still loading, or holds no user, has
    // no centre. Whose centre it is comes from the guard.
    const std::optional<SessionSnapshot> session = ref.watch(sessionControllerProvider).valueOrNull();
    if (!session || !session->user) {
        return nullptr;
    }
    // The guard is watched as well, so a new guard leads to a new centre.
    return std::make_shared<SyncCenter>(ref.container(), ref.watch(learnerGuardProvider));
}

// Looks up the folder's row, settles whose change it is, queues it and, if that account holds the
// session, starts a flush.
QCoro::Task<> enqueueFolderChange(ProviderContainer& container, qint64 folderId, QString op, AccountGuard madeBy)
{
    const QPointer<ProviderContainer> access = &container;
    // Declared outside the block because it is needed after the block has ended. The block gives
    // up the pass and the store before the flush starts.
    std::optional<AccountGuard> owner;
    {
        auto entering = syncProvidersEnter(access);
        const std::optional<RestorePause::Pass> pass = co_await std::move(entering);
        if (!pass) {
            co_return;
        }
        const SyncQueueStore queue = syncProvidersQueue(*access);
        auto reading = selectSingle<FoldersTable>(*queue.database(), { .where = FoldersTable::id == folderId });
        const std::optional<Folder> row = co_await std::move(reading);
        // A missing row and a change that belongs to no account both leave this empty, and nothing
        // is queued.
        owner = row ? madeBy.ofChange(row->userId) : std::nullopt;
        if (!owner) {
            co_return;
        }
        auto enqueueing = queue.enqueueFolder(folderId, op, owner->ownerId());
        // A false result also skips the flush below.
        if (!co_await std::move(enqueueing)) {
            co_return;
        }
    }
    // Another account's change waits for that account's run.
    if (access && owner->holds()) {
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle, so the caller does not wait for the network.
        syncProvidersFlushInBackground(access->read(syncQueueCoordinatorProvider));
    }
}

// Takes the same route as enqueueFolderChange, but holds the pass to the end, since no flush
// follows, and does not look at the result of queueing.
QCoro::Task<> enqueueArticleChange(ProviderContainer& container, qint64 articleId, QString op, AccountGuard madeBy)
{
    const QPointer<ProviderContainer> access = &container;
    auto entering = syncProvidersEnter(access);
    const std::optional<RestorePause::Pass> pass = co_await std::move(entering);
    if (!pass) {
        co_return;
    }
    const SyncQueueStore queue = syncProvidersQueue(*access);
    auto reading = selectSingle<ArticlesTable>(*queue.database(), { .where = ArticlesTable::id == articleId });
    const std::optional<Article> row = co_await std::move(reading);
    const std::optional<AccountGuard> owner = row ? madeBy.ofChange(row->userId) : std::nullopt;
    if (!owner) {
        co_return;
    }
    auto enqueueing = queue.enqueueArticle(articleId, op, owner->ownerId());
    co_await std::move(enqueueing);
}

// Climbs from the folder to the top, collecting ids, then queues them in reverse. For folder 7
// inside 3 inside 1 the chain is 7, 3, 1 and the queue gets 1, 3, 7, so a parent comes before its
// child.
QCoro::Task<> ensureAncestorFoldersBound(
    ProviderContainer& container, std::optional<qint64> folderId, AccountGuard madeBy)
{
    if (!folderId) {
        co_return;
    }
    const QPointer<ProviderContainer> access = &container;
    const std::shared_ptr<AppDatabase> db = container.read(appDatabaseProvider);
    std::vector<qint64> chain;
    QSet<qint64> seen;
    std::optional<qint64> next = folderId;
    // The set stops the climb when parents form a loop: 7 under 3 under 7 ends with 7 and 3
    // collected once each.
    while (next && !seen.contains(*next)) {
        seen.insert(*next);
        auto reading = selectSingle<FoldersTable>(*db, { .where = FoldersTable::id == *next });
        const std::optional<Folder> row = co_await std::move(reading);
        // A parent without a row ends the climb, but the folders found so far are still queued.
        if (!row) {
            break;
        }
        chain.push_back(row->id);
        next = row->parentId;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // Checked on each round, because every enqueue waits and the container may go meanwhile.
        if (!access) {
            co_return;
        }
        auto enqueueing = enqueueFolderChange(*access, *it, QStringLiteral("add"), madeBy);
        co_await std::move(enqueueing);
    }
}

QCoro::Task<> writeArticleContent(ProviderContainer& container, QString syncId, QString text)
{
    // The paths are read before the first wait, so the container is not needed afterwards.
    auto writing = ArticleFileStore::writeContent(container.read(appPathsProvider), std::move(syncId), std::move(text));
    co_await std::move(writing);
}

QCoro::Task<bool> replaceArticleContentIfPresent(ProviderContainer& container, QString syncId, QString text)
{
    auto replacing = ArticleFileStore::replaceContentIfPresent(
        container.read(appPathsProvider), std::move(syncId), std::move(text));
    co_return co_await std::move(replacing);
}

QCoro::Task<SyncFlushResult> flushPendingSyncs(ProviderContainer& container)
{
    // No co_await here: the coordinator is read during the call itself and its task goes straight
    // to the caller.
    return container.read(syncQueueCoordinatorProvider)->flush();
}

QCoro::Task<int> retryAllSyncErrors(ProviderContainer& container)
{
    return container.read(syncQueueCoordinatorProvider)->retryErrors();
}

QCoro::Task<int> cleanupSyncedSyncTasks(ProviderContainer& container)
{
    return syncProvidersCount(&container, [](const SyncQueueStore& queue) { return queue.cleanup(); });
}

// Takes no pass of its own, unlike the enqueue routines, so the caller must already hold one when
// the database is read here.
QCoro::Task<bool> queueSignedOutNoteDelete(ProviderContainer& container, QString noteId, std::optional<qint64> signedIn)
{
    const SyncQueueStore queue = syncProvidersQueue(container);
    auto queueing = queue.queueSignedOutDelete(std::move(noteId), signedIn);
    const std::optional<qint64> account = co_await std::move(queueing);
    // Only whether an account was found is passed on, not which one.
    co_return account.has_value();
}

QCoro::Task<SyncPullResult> syncRemoteToLocal(ProviderContainer& container)
{
    return container.read(syncQueueCoordinatorProvider)->pull();
}

} // namespace kestrine
