#include "features/reader/reader_providers.h"

#include "core/persistence/persistence_providers.h"
#include "core/platform/platform_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "features/reader/data/platform_tts_service.h"
#include "features/reader/data/reading_store.h"

namespace kestrine {

std::shared_ptr<ReadingStore> buildReadingStore(Ref& ref, const LearnerKey& learner)
{
    auto database = ref.watch(appDatabaseProvider);
    return std::make_shared<ReadingStore>(std::move(database), learner.learner().ownerId(), ref.read(clockProvider));
}

std::shared_ptr<TtsService> buildTtsService(Ref& ref)
{
    // Read, not watched: the service and its engine set-up last for the run.
    auto service = std::make_shared<PlatformTtsService>(ref.read(textToSpeechProvider), ref.read(clockProvider));
    // What is spoken is the learner's who started it, whichever screen did: the engine stops when
    // another learner uses the application.
    const std::weak_ptr<TtsService> speaking = service;
    ref.listen(learnerGuardProvider, [speaking](const auto&, const auto&) {
        if (const std::shared_ptr<TtsService> tts = speaking.lock()) {
            tts->stop();
        }
    });
    return service;
}

} // namespace kestrine
