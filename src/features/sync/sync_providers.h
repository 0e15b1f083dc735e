#pragma once

// The sync of the notes library: the persistent queue that sends local changes of folders and notes
// to the service, and the pull that brings the library back. Every routine takes the caller's
// provider container and reads the session, the database and the services from it when called.
// Runs and pulls work for the account signed in when they start (see AccountGuard); while nobody is
// signed in (the session still loading, or the local learner) they return at once and touch
// nothing, and only a change given its account is queued.

#include "core/persistence/tables/library_tables.h"
#include "core/providers/providers.h"
#include "core/session/account_guard.h"
#include "features/sync/domain/sync_results.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

class SyncCenter;
class SyncQueueCoordinator;

std::shared_ptr<SyncQueueCoordinator> buildSyncQueueCoordinator(Ref& ref);
// The one coordinator of the container's flushes and pulls, kept for the whole run.
inline const Provider<std::shared_ptr<SyncQueueCoordinator>> syncQueueCoordinatorProvider(buildSyncQueueCoordinator);

// Every change is queued for the account it was made for, given as the guard of the work that made
// it (the guard of the screen's key when the change was made, or `ofChange` of it for a row):
// never the one signed in when the queue is reached. A note's or a folder's change is queued for the
// account its row names, else the guard's (`AccountGuard::ofChange`): whoever renames, reorders or
// deletes another account's folder here changes it for that account, at that account's service.
// The local learner's changes are queued for nobody. A run sends only the tasks of the account
// signed in when it starts: another account's wait for it.

// Queues the folder's current state ("add", "update" or "delete"), giving it a sync id first, for
// the folder's account as above, and starts a flush without waiting for it when that account holds
// the session. A folder id without a row queues nothing.
QCoro::Task<> enqueueFolderChange(ProviderContainer& container, qint64 folderId, QString op, AccountGuard madeBy);
// Queues the article's current state, giving it a sync id first, for the article's account as
// above; starts no flush.
QCoro::Task<> enqueueArticleChange(ProviderContainer& container, qint64 articleId, QString op, AccountGuard madeBy);
// Queues "add" for the folder and each folder above it, the outermost first, each for its own
// account as above.
QCoro::Task<> ensureAncestorFoldersBound(
    ProviderContainer& container, std::optional<qint64> folderId, AccountGuard madeBy);
// Replaces the article content store's copy of an article's text (its sync id names the folder; one
// that names none fails with an argument error).
QCoro::Task<> writeArticleContent(ProviderContainer& container, QString syncId, QString text);
// Replaces that copy only when there is one; whether it did.
QCoro::Task<bool> replaceArticleContentIfPresent(ProviderContainer& container, QString syncId, QString text);
// Runs the queue (or joins the run that covers what was queued before the call).
QCoro::Task<SyncFlushResult> flushPendingSyncs(ProviderContainer& container);
// Every task of the signed-in account that gave up back to pending with no attempts; returns how
// many. Starts no flush.
QCoro::Task<int> retryAllSyncErrors(ProviderContainer& container);
// Deletes sent tasks whose last change is older than seven days; returns how many.
QCoro::Task<int> cleanupSyncedSyncTasks(ProviderContainer& container);
// A note deleted while its account is not signed in (nobody is, or another account; its file already
// gone): when it came from an account, its rows are kept marked deleted and its delete is queued for
// that account, to go out when it signs in; a pull meanwhile does not bring it back. `signedIn` is
// the account signed in when the delete began, which deleted the note at the service itself: the
// session of the moment is not asked, since an account that signed in while the delete waited has
// sent nothing. False when the note came from no account, or from `signedIn`: the caller deletes its
// rows. Runs inside the caller's pass of the restore pause.
QCoro::Task<bool> queueSignedOutNoteDelete(
    ProviderContainer& container, QString noteId, std::optional<qint64> signedIn);
// Pulls the library from the service (or joins the pull after the running one).
QCoro::Task<SyncPullResult> syncRemoteToLocal(ProviderContainer& container);

// The sync centre of the learner's guard (the local learner too); none while the session loads or
// holds no user. Built again when the session changes.
std::shared_ptr<SyncCenter> buildSyncCenter(Ref& ref);
inline const Provider<std::shared_ptr<SyncCenter>> syncCenterProvider(buildSyncCenter);

} // namespace kestrine
