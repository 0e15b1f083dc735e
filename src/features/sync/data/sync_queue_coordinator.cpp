#include "features/sync/data/sync_queue_coordinator.h"

#include "core/errors/error_text.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "core/storage/app_paths.h"
#include "core/storage/restore_pause.h"
#include "core/storage/storage_providers.h"
#include "features/auth/auth_providers.h"
#include "features/notes/notes_providers.h"
#include "features/sync/data/library_pull.h"
#include "features/sync/data/sync_task_senders.h"

#include <QLoggingCategory>

#include <algorithm>

namespace kestrine {

namespace {
Q_LOGGING_CATEGORY(lcSyncQueue, "kestrine.sync.queue", QtWarningMsg)

// Why a run stopped before its last task: its account signed out (or another signed in).
const QString kCoordinatorAccountGone = QStringLiteral("登录的账号已变化，其余改动等该账号再次登录后上传");

// A run starts for the account signed in when it starts, once a restore is out of the way, and only
// while that account still holds the session; none otherwise.
QCoro::Task<std::optional<RestorePause::Pass>> coordinatorEnter(
    QPointer<ProviderContainer> container, std::optional<AccountGuard> guard)
{
    if (!container || !guard) {
        co_return std::nullopt;
    }
    auto entering = container->read(restorePauseProvider)->enter();
    RestorePause::Pass pass = co_await std::move(entering);
    if (!container || !guard->holds()) {
        co_return std::nullopt;
    }
    co_return std::optional<RestorePause::Pass>(std::move(pass));
}

// The services of a run, from the providers as they are now, for the guard's account: every
// request of the run goes out with that account's token only, and none once it is gone.
QCoro::Task<SyncServices> coordinatorServices(QPointer<ProviderContainer> container, AccountGuard guard)
{
    SyncServices services;
    services.guard = guard;
    services.db = container->read(appDatabaseProvider);
    services.http = guard.client();
    services.library = libraryServiceFor(guard);
    services.clock = container->read(clockProvider);
    services.paths = container->read(appPathsProvider);
    auto locating = services.paths->notes();
    services.notesFolder = co_await std::move(locating);
    co_return services;
}

// Folders first, then articles, then anything else, each group by id.
std::vector<SyncQueueData> coordinatorInSendingOrder(std::vector<SyncQueueData> due)
{
    const auto rank = [](const SyncQueueData& task) {
        if (task.resourceType == syncqueue::kFolder) {
            return 0;
        }
        return task.resourceType == syncqueue::kArticle ? 1 : 2;
    };
    std::stable_sort(
        due.begin(), due.end(), [&rank](const SyncQueueData& a, const SyncQueueData& b) { return rank(a) < rank(b); });
    return due;
}

QCoro::Task<SyncSendOutcome> coordinatorSend(SyncSendContext context, SyncQueueData task)
{
    if (task.resourceType == syncqueue::kFolder) {
        auto sending = pushFolderTask(std::move(context), std::move(task));
        co_return co_await std::move(sending);
    }
    if (task.resourceType == syncqueue::kArticle) {
        auto sending = pushArticleTask(std::move(context), std::move(task));
        co_return co_await std::move(sending);
    }
    // Nothing is known to send for other kinds of resource.
    auto marking = context.queue->markDone(std::move(task));
    co_await std::move(marking);
    co_return SyncSendOutcome::done;
}

// Sends the account's due tasks one after the other; a failing task is booked for later and the
// next goes on. Once the account is no longer signed in, the rest stays as it is, for its next run.
QCoro::Task<> coordinatorSendAll(SyncSendContext context, SyncFlushResult* result)
{
    // A change of no account (an older file's) is the local learner's: it is no run's to send and
    // leaves the queue, unless its note or folder names an account by now.
    auto settling = context.queue->settleChangesOfNoAccount();
    result->removed = co_await std::move(settling);
    auto reading = context.queue->dueTasks(context.guard.ownerId());
    std::vector<SyncQueueData> read = co_await std::move(reading);
    const std::vector<SyncQueueData> due = coordinatorInSendingOrder(std::move(read));
    result->due = int(due.size());
    for (const SyncQueueData& task : due) {
        SyncSendOutcome outcome = SyncSendOutcome::done;
        std::exception_ptr failed;
        try {
            context.guard.require();
            auto sending = coordinatorSend(context, task);
            outcome = co_await std::move(sending);
        } catch (...) {
            failed = std::current_exception();
        }
        if (failed && AccountGuard::isAccountGone(failed)) {
            result->failure = kCoordinatorAccountGone;
            co_return;
        }
        if (failed) {
            const QString failure = errorText(failed);
            qCDebug(lcSyncQueue).noquote() << "[flushPendingSyncs] 任务失败 type=" + task.resourceType
                    + " uuid=" + task.resourceUuid + " err=" + failure;
            auto booking = context.queue->markRetry(task, failure);
            const SyncRetryOutcome booked = co_await std::move(booking);
            outcome = booked == SyncRetryOutcome::gaveUp ? SyncSendOutcome::gaveUp : SyncSendOutcome::retrying;
        }
        switch (outcome) {
        case SyncSendOutcome::done:
            ++result->done;
            break;
        case SyncSendOutcome::retrying:
            ++result->retried;
            break;
        case SyncSendOutcome::gaveUp:
            ++result->failed;
            break;
        }
    }
    auto cleaning = context.queue->cleanup();
    co_await std::move(cleaning);
    result->completed = true;
}

} // namespace

SyncQueueCoordinator::SyncQueueCoordinator(ProviderContainer& container)
    : _container(&container)
    , _flush([access = QPointer<ProviderContainer>(&container)] { return flushOnce(access); })
    , _pull([access = QPointer<ProviderContainer>(&container)] { return pullOnce(access); })
{
}

QCoro::Task<int> SyncQueueCoordinator::retryErrors()
{
    const QPointer<ProviderContainer> container = _container;
    const std::optional<AccountGuard> guard
        = container ? AccountGuard::ofSession(*container, BackgroundWork()) : std::nullopt;
    auto entering = coordinatorEnter(container, guard);
    const std::optional<RestorePause::Pass> pass = co_await std::move(entering);
    if (!pass) {
        co_return 0;
    }
    const SyncQueueStore queue(container->read(appDatabaseProvider), container->read(clockProvider));
    auto resetting = queue.resetErrors(guard->ownerId());
    co_return co_await std::move(resetting);
}

QCoro::Task<SyncFlushResult> SyncQueueCoordinator::flushOnce(QPointer<ProviderContainer> container)
{
    SyncFlushResult result;
    const std::optional<AccountGuard> guard
        = container ? AccountGuard::ofSession(*container, BackgroundWork()) : std::nullopt;
    auto entering = coordinatorEnter(container, guard);
    const std::optional<RestorePause::Pass> pass = co_await std::move(entering);
    if (!pass) {
        co_return result;
    }
    result.ran = true;
    try {
        auto reading = coordinatorServices(container, *guard);
        SyncSendContext context;
        static_cast<SyncServices&>(context) = co_await std::move(reading);
        context.queue = std::make_shared<SyncQueueStore>(context.db, context.clock);
        auto sending = coordinatorSendAll(std::move(context), &result);
        co_await std::move(sending);
    } catch (...) {
        result.failure = errorText(std::current_exception());
        qCDebug(lcSyncQueue).noquote() << "[flushPendingSyncs] 同步队列中断: " + result.failure;
    }
    co_return result;
}

QCoro::Task<SyncPullResult> SyncQueueCoordinator::pullOnce(QPointer<ProviderContainer> container)
{
    SyncPullResult result;
    // The pull belongs to the account signed in when it starts: it asks for that account's library
    // only, and writes nothing once that account's session is over.
    const std::optional<AccountGuard> guard
        = container ? AccountGuard::ofSession(*container, BackgroundWork()) : std::nullopt;
    auto entering = coordinatorEnter(container, guard);
    const std::optional<RestorePause::Pass> pass = co_await std::move(entering);
    if (!pass) {
        co_return result;
    }
    LibraryPullContext context;
    context.sideData = container->read(articleSideDataStoreProvider);
    context.noteGate = container->read(noteWriteGateProvider);
    context.pass = &*pass;
    try {
        auto reading = coordinatorServices(container, *guard);
        static_cast<SyncServices&>(context) = co_await std::move(reading);
        context.store = guard->writesTo(context.db);
    } catch (...) {
        result.ran = true;
        result.failure = errorText(std::current_exception());
        co_return result;
    }
    if (!container) {
        co_return result;
    }
    auto pulling = runLibraryPull(std::move(context));
    result = co_await std::move(pulling);
    // The lists reload once the folders came, whatever the later phases did.
    if (result.foldersCompleted && container) {
        container->notifier(notesRefreshCounter).bump();
    }
    co_return result;
}

} // namespace kestrine
