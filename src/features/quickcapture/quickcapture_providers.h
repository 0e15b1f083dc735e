#pragma once

// The providers of quick capture: each learner's capture settings, the store with its folder lock,
// and today's log note. The notes workspace deletes a quick-capture note's own files through
// `purgeShootNote`.

#include "core/async/keyed_async_lock.h"
#include "core/providers/providers.h"
#include "core/session/learner_key.h"
#include "features/quickcapture/data/shoot_store.h"
#include "features/quickcapture/domain/shoot_models.h"

#include <QString>

#include <memory>
#include <optional>

namespace kestrine {

// One learner's capture settings, kept in the preferences under their owner
// (`Stores::shootAutoLocation`, `Stores::shootStyle`): a learner who never chose starts with the place
// off and the factual style, and one learner's choice is never another's. A change is taken only
// while the key's learner uses the application (a screen told of a learner who has left changes
// nothing).
class ShootSettingsNotifier final : public Notifier<ShootSettings> {
public:
    explicit ShootSettingsNotifier(LearnerKey learner)
        : _learner(std::move(learner))
    {
    }
    ShootSettings build() override;
    ShootSettings setStyle(ShootStyle style);
    ShootSettings setAutoLocation(bool autoLocation);

private:
    LearnerKey _learner;
};
inline const NotifierProviderFamily<LearnerKey, ShootSettingsNotifier> shootSettingsProvider(
    [](const LearnerKey& learner) { return std::make_unique<ShootSettingsNotifier>(learner); });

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
