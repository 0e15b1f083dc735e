#pragma once

// The providers of quick capture: the capture settings (in memory for the run), the store with its
// folder lock, and today's log note. The notes workspace deletes a quick-capture note's own files
// through `purgeShootNote`.

#include "core/async/keyed_async_lock.h"
#include "core/providers/providers.h"
#include "core/session/learner_key.h"
#include "features/quickcapture/data/shoot_store.h"
#include "features/quickcapture/domain/shoot_models.h"

#include <QString>

#include <memory>
#include <optional>

namespace kestrine {

// The learner's capture settings. Nothing is stored: every run starts with the place off and the
// factual style.
class ShootSettingsNotifier final : public Notifier<ShootSettings> {
public:
    ShootSettings build() override { return ShootSettings {}; }
    ShootSettings setStyle(ShootStyle style);
    ShootSettings setAutoLocation(bool autoLocation);
};
inline const NotifierProvider<ShootSettingsNotifier> shootSettingsProvider(
    [] { return std::make_unique<ShootSettingsNotifier>(); });

// One lock for the quick-capture folder, shared by every store of the run, so captures and purges
// never interleave, even across a store rebuilt meanwhile.
inline const Provider<std::shared_ptr<KeyedAsyncLock>> shootFolderLockProvider(
    [](Ref&) { return std::make_shared<KeyedAsyncLock>(); });

// The store over the current database and the note file store; built again with either.
QCoro::Task<std::shared_ptr<ShootStore>> buildShootStore(Ref& ref);
inline const FutureProvider<std::shared_ptr<ShootStore>> shootStoreProvider(buildShootStore);

// The id of the learner's log note of today, or none; fixed when built (the bubble and the preview
// invalidate it after a save).
QCoro::Task<std::optional<QString>> buildTodayShootLog(Ref& ref, const LearnerKey& learner);
inline const FutureProviderFamily<LearnerKey, std::optional<QString>> todayShootLogProvider(
    buildTodayShootLog, Lifetime::AutoDispose);

// Removes what quick capture keeps for note `noteId`: its day-index entries, its meta file and its
// attachment folder (`ShootStore::purge`). The notes workspace calls it when it deletes a note whose
// article has the source type `kShootNoteSourceType`; the note file and the rows stay its own
// business. An id that is not a note id removes nothing. Failures reach the caller.
QCoro::Task<> purgeShootNote(ProviderContainer& container, QString noteId);

} // namespace kestrine
