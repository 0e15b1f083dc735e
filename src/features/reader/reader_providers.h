#pragma once

#include "core/providers/providers.h"
#include "core/session/learner_key.h"
#include "features/reader/domain/reader_tts_state.h"
#include "features/reader/domain/tts_service.h"
#include "features/reader/reader_tts_controller.h"

#include <memory>
#include <vector>

namespace kestrine {

class ReadingStore;

// The reading store of a learner (-1 without a user); a new one with the database.
std::shared_ptr<ReadingStore> buildReadingStore(Ref& ref, const LearnerKey& learner);
inline const ProviderFamily<LearnerKey, std::shared_ptr<ReadingStore>> readingStoreProvider(buildReadingStore);

// The one speech service of the run, over the platform's speech engine; it stops speaking when
// another learner uses the application. The vocabulary book speaks single words through it
// directly, outside the read-aloud state.
std::shared_ptr<TtsService> buildTtsService(Ref& ref);
inline const Provider<std::shared_ptr<TtsService>> ttsServiceProvider(buildTtsService);

// The one read-aloud state, kept for the whole run so speech started on one screen shows on all;
// idle again, without its text, when another learner uses the application.
inline const NotifierProvider<ReaderTtsController> readerTtsProvider(
    []() { return std::make_unique<ReaderTtsController>(); });

} // namespace kestrine
