/*
 * Builds the capture settings of a learner and the store behind the photo logs, and answers which
 * note is today's log. The settings are keyed by the learner's owner id and are written to the
 * preferences before the state changes. The asynchronous builders take what they need from the Ref
 * before their first wait, then await the store or its parts.
 */
#include "features/quickcapture/quickcapture_providers.h"

#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "core/storage/storage_providers.h"
#include "features/auth/auth_providers.h"

#include <QPointer>

namespace kestrine {

ShootSettings ShootSettingsNotifier::build()
{
    ShootSettings settings;
    const std::shared_ptr<Preferences> preferences = ref().read(preferencesProvider);
    const qint64 owner = _learner.learner().ownerId();
    settings.autoLocation = preferences->shootAutoLocation(owner).value_or(false);
    const std::optional<qint64> style = preferences->shootStyle(owner);
    // A stored number that matches no known style, or no stored number, leaves the default style
    // in place.
    for (ShootStyle known : kShootStyles) {
        if (style == qint64(known)) {
            settings.style = known;
        }
    }
    return settings;
}

// Once the guard no longer holds, nothing is written and the unchanged state is returned.
ShootSettings ShootSettingsNotifier::setStyle(ShootStyle style)
{
    if (_learner.guard().holds()) {
        ref().read(preferencesProvider)->setShootStyle(_learner.learner().ownerId(), qint64(style));
        setState(state().copyWith(std::nullopt, style));
    }
    return state();
}

ShootSettings ShootSettingsNotifier::setAutoLocation(bool autoLocation)
{
    if (_learner.guard().holds()) {
        ref().read(preferencesProvider)->setShootAutoLocation(_learner.learner().ownerId(), autoLocation);
        setState(state().copyWith(autoLocation));
    }
    return state();
}

QCoro::Task<std::shared_ptr<ShootStore>> buildShootStore(Ref& ref)
{
    // Everything the store needs of the Ref is taken before the first wait.
    std::shared_ptr<AppDatabase> db = ref.watch(appDatabaseProvider);
    (void)ref.watch(localNoteFileStoreInitProvider);
    std::shared_ptr<KeyedAsyncLock> lock = ref.read(shootFolderLockProvider);
    std::shared_ptr<Clock> clock = ref.read(clockProvider);
    std::shared_ptr<AppPaths> paths = ref.watch(appPathsProvider);
    std::shared_ptr<NoteWriteGate> gate = ref.read(noteWriteGateProvider);
    // The watch above ties the store to the file store's provider; this future delivers the value
    // itself.
    auto storing = ref.container().future(localNoteFileStoreInitProvider);
    LocalNoteFileStore files = co_await std::move(storing);
    auto resolving = ShootStore::defaultFolder(std::move(paths));
    QString folder = co_await std::move(resolving);
    co_return std::make_shared<ShootStore>(
        std::move(db), std::move(files), std::move(folder), std::move(lock), std::move(clock), std::move(gate));
}

QCoro::Task<std::optional<QString>> buildTodayShootLog(Ref& ref, const LearnerKey& learner)
{
    const std::shared_ptr<Clock> clock = ref.read(clockProvider);
    // Built again with the store, so a restored library's day index is the one asked.
    (void)ref.watch(shootStoreProvider);
    // Taken before the wait, because learner is a reference that may not outlive the caller's
    // call.
    const std::optional<QString> userId = learner.learner().userIdColumn();
    auto storing = ref.container().future(shootStoreProvider);
    const std::shared_ptr<ShootStore> store = co_await std::move(storing);
    // The clock is asked after the store is ready, so the day is that of the lookup, not of the
    // request.
    auto looking = store->todayLogDocId(clock->now(), userId);
    co_return co_await std::move(looking);
}

// The id is taken by value, so it lives in the coroutine across the wait; the container is used
// only before it.
QCoro::Task<> purgeShootNote(ProviderContainer& container, QString noteId)
{
    auto storing = container.future(shootStoreProvider);
    const std::shared_ptr<ShootStore> store = co_await std::move(storing);
    auto purging = store->purge(std::move(noteId));
    co_await std::move(purging);
}

} // namespace kestrine
