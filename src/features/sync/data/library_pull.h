#pragma once

#include "core/async/clock.h"
#include "core/storage/restore_pause.h"
#include "features/notes/notes_providers.h"
#include "features/sync/data/sync_services.h"
#include "features/sync/domain/sync_results.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

// What one pull works with besides the services.
struct LibraryPullContext : SyncServices {
    // Every statement of the pull goes through it: its writes are refused once the pull's account
    // is no longer the session's (`guard.writesTo(db)`), so nothing fetched for one account is
    // stored after another signed in.
    std::shared_ptr<Executor> store;
    std::shared_ptr<ArticleSideDataStore> sideData;
    // Note texts are written through it (the pull holds a restore-pause pass: open editors are not
    // asked to save first, they merge what they hold into the pulled file).
    std::shared_ptr<NoteWriteGate> noteGate;
    // The pull's pass of the restore pause, held by its caller for the whole run; a note's lane is
    // taken under it.
    const RestorePause::Pass* pass = nullptr;
    // The owners of what it writes come from its guard: the pulled folders and notes name its
    // `userIdColumn` (none without a user), the vocabulary, sentences and annotations its `ownerId`.
};

// The key of a service library item: its sync id when not empty, else its article id in decimal,
// else its id. An empty key names nothing: such an item is skipped.
QString libraryItemKey(const LibraryItem& item);

// Brings the service's notes library into the local store: folders, the notes of each folder and
// their missing texts, book records, and the side data and missing attachment files of every bound
// note. It only adds and updates. Nothing is thrown: the result says which phases completed.
// A failure of the folder phase ends the pull (`foldersCompleted` false), and so does the end of the
// account's session, wherever it comes: nothing more is asked for or written.
QCoro::Task<SyncPullResult> runLibraryPull(LibraryPullContext context);

} // namespace kestrine
