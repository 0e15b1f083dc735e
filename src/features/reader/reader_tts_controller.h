#pragma once

#include "core/providers/providers.h"
#include "features/reader/domain/reader_tts_state.h"

#include <memory>

namespace kestrine {

class TtsService;

// The one read-aloud state of the application: the readers and the notes editor start, stop and
// pace speech here, and every read-aloud control shows the same state. The state is the learner's
// who started the speech: when another learner uses the application it is idle again, with no text
// and the normal rate (the speech service stops the engine itself, `ttsServiceProvider`).
class ReaderTtsController final : public Notifier<ReaderTtsState> {
public:
    // Every read-aloud text is US English.
    static inline const QString kLanguageTag = QStringLiteral("en-US");

    ReaderTtsState build() override;

    // Speaks the text at the state's rate; completes when that speech ends. The state is speaking
    // with the text until then, unless a later speak or stop took over. A failure of the engine is
    // logged and ends in idle.
    QCoro::Task<> speak(QString text);
    // Stops speech; the state is idle afterwards.
    QCoro::Task<> stop();
    // Changes the rate for the engine at once and for later speech; speech that runs goes on at the
    // new rate, and the state keeps its speaking flag with an empty text.
    QCoro::Task<> setRate(double rate);

    // Raised by every speak and stop: a screen that spoke keeps it, and stops only its own speech.
    int generation() const { return _generation; }
    // Stops speech when no speak or stop came since `generation` (the speech a screen started
    // still runs).
    void stopIfLatest(int generation);

private:
    // Another learner uses the application: what was spoken was the learner's before.
    void learnerLeft();

    std::shared_ptr<TtsService> service();

    // Raised by every speak and stop, so only the latest of them decides the state that follows.
    int _generation = 0;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace kestrine
