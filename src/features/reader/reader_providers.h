#pragma once

#include "core/providers/providers.h"
#include "features/reader/domain/reader_tts_state.h"
#include "features/reader/domain/tts_service.h"
#include "features/reader/reader_tts_controller.h"

#include <memory>

namespace kestrine {

// The one speech service of the run, over the platform's speech engine. The vocabulary book speaks
// single words through it directly, outside the read-aloud state.
std::shared_ptr<TtsService> buildTtsService(Ref& ref);
inline const Provider<std::shared_ptr<TtsService>> ttsServiceProvider(buildTtsService);

// The one read-aloud state, kept for the whole run so speech started on one screen shows on all.
inline const NotifierProvider<ReaderTtsController> readerTtsProvider(
    []() { return std::make_unique<ReaderTtsController>(); });

} // namespace kestrine
