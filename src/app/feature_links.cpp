// Joins features that stand on one another through a hook: a lower feature declares what it asks of
// one above it, and this file, above all of them, puts the upper feature's functions in. It runs as
// the library loads, before any container is made, so no run and no test meets an empty hook.

#include "features/notes/domain/note_hooks.h"
#include "features/quickcapture/quickcapture_providers.h"
#include "features/sync/sync_providers.h"

namespace kestrine {

namespace {

QCoro::Task<> flushNoteSyncs(ProviderContainer& container)
{
    co_await flushPendingSyncs(container);
}

QCoro::Task<> pullNoteLibrary(ProviderContainer& container)
{
    co_await syncRemoteToLocal(container);
}

bool linkNotesToTheFeaturesAbove()
{
    NoteHooks& hooks = noteHooks();
    hooks.enqueueFolderChange = enqueueFolderChange;
    hooks.enqueueArticleChange = enqueueArticleChange;
    hooks.ensureAncestorFoldersBound = ensureAncestorFoldersBound;
    hooks.writeArticleContent = writeArticleContent;
    hooks.replaceArticleContentIfPresent = replaceArticleContentIfPresent;
    hooks.flushPendingSyncs = flushNoteSyncs;
    hooks.queueSignedOutNoteDelete = queueSignedOutNoteDelete;
    hooks.syncRemoteToLocal = pullNoteLibrary;
    hooks.purgeShootNote = purgeShootNote;
    return true;
}

[[maybe_unused]] const bool notesLinkedToTheFeaturesAbove = linkNotesToTheFeaturesAbove();

} // namespace

} // namespace kestrine
