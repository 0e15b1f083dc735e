/*
 * Builds the services and stores behind the notes providers. What a builder watches decides when
 * its object is replaced; what it only reads or listens to does not. The remote services come in
 * two forms: one built on the watched learner client, and one made on each call from a guard's own
 * client for work tied to one account.
 */
#include "features/notes/notes_providers.h"

#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/network/network_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "core/storage/storage_providers.h"
#include "features/auth/auth_providers.h"

namespace kestrine {

std::shared_ptr<WechatShareService> buildWechatShareService(Ref& ref)
{
    (void)ref.watch(appConfigProvider);
    // No WeChat SDK exists on this platform: the service reports sharing unavailable.
    auto service = std::make_shared<WechatShareService>(nullptr, ref.watch(clockProvider));
    // The callback holds the service itself, so it is still alive when disposed, even if nothing
    // else refers to it.
    ref.onDispose([service] { service->dispose(); });
    return service;
}

std::shared_ptr<NoteCrypto> buildNoteCrypto(Ref& ref)
{
    // A replaced clock builds a new NoteCrypto, which starts without the keys the old one had
    // derived.
    return std::make_shared<NoteCrypto>(ref.watch(clockProvider));
}

std::shared_ptr<LibraryRemoteService> buildLibraryRemoteService(Ref& ref)
{
    return std::make_shared<LibraryRemoteService>(ref.watch(learnerDioProvider));
}

std::shared_ptr<LibraryRemoteService> libraryServiceFor(const AccountGuard& guard)
{
    return std::make_shared<LibraryRemoteService>(guard.client());
}

std::shared_ptr<AnalysisRemoteService> buildAnalysisRemoteService(Ref& ref)
{
    return std::make_shared<AnalysisRemoteService>(ref.watch(learnerDioProvider));
}

std::shared_ptr<AnalysisRemoteService> analysisServiceFor(const AccountGuard& guard)
{
    return std::make_shared<AnalysisRemoteService>(guard.client());
}

QCoro::Task<LocalNoteFileStore> buildLocalNoteFileStore(Ref& ref)
{
    // The paths are watched before the wait; the Ref is not touched after it.
    auto creating = LocalNoteFileStore::create(ref.watch(appPathsProvider));
    co_return co_await std::move(creating);
}

QCoro::Task<NoteRecoveryStore> buildNoteRecoveryStore(Ref& ref)
{
    auto creating = NoteRecoveryStore::create(ref.watch(appPathsProvider));
    co_return co_await std::move(creating);
}

QCoro::Task<std::vector<LocalNoteMeta>> buildLocalNotes(Ref& ref)
{
    auto creating = LocalNoteFileStore::create(ref.watch(appPathsProvider));
    // The store is a local of the coroutine, so it outlives the wait for the listing made from it.
    const LocalNoteFileStore store = co_await std::move(creating);
    auto listing = store.listAll();
    co_return co_await std::move(listing);
}

std::shared_ptr<ArticleSideDataStore> buildArticleSideDataStore(Ref& ref)
{
    // A new database replaces the store; a new clock does not, since it is only read.
    return std::make_shared<ArticleSideDataStore>(ref.watch(appDatabaseProvider), ref.read(clockProvider));
}

std::shared_ptr<NoteUnlockRegistry> buildNoteUnlockRegistry(Ref& ref)
{
    auto registry = std::make_shared<NoteUnlockRegistry>(ref.read(clockProvider));
    std::weak_ptr<NoteUnlockRegistry> weak = registry;
    // Listening, not watching, keeps the same registry when the guard changes: editors hold on to
    // one object and its contents are cleared in place. The weak pointer keeps the listener from
    // extending the registry's life; once it is gone, the callback does nothing.
    ref.listen(learnerGuardProvider, [weak](const auto&, const auto&) {
        if (const std::shared_ptr<NoteUnlockRegistry> alive = weak.lock()) {
            alive->clear();
        }
    });
    return registry;
}

} // namespace kestrine
