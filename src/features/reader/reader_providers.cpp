#include "features/reader/reader_providers.h"

#include "core/async/clock_provider.h"
#include "features/reader/data/platform_tts_service.h"
#include "platform/platform_providers.h"

namespace kestrine {

std::shared_ptr<TtsService> buildTtsService(Ref& ref)
{
    // Read, not watched: the service and its engine set-up last for the run.
    return std::make_shared<PlatformTtsService>(ref.read(textToSpeechProvider), ref.read(clockProvider));
}

} // namespace kestrine
