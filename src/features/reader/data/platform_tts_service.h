#pragma once

#include "core/async/completion.h"
#include "features/reader/domain/tts_service.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <deque>
#include <map>
#include <memory>

namespace kestrine {

class Clock;
namespace platform {
class TextToSpeech;
}

// Speech over the platform's engine plug-in. A text goes out in short chunks, one utterance at a
// time; each is awaited until the engine reports its end, with a short pause before the next.
class PlatformTtsService final : public QObject, public TtsService {
    Q_OBJECT
public:
    // Without an engine (no speech plug-in registered) every speak ends at once.
    PlatformTtsService(
        std::shared_ptr<platform::TextToSpeech> engine, std::shared_ptr<Clock> clock, QObject* parent = nullptr);
    ~PlatformTtsService() override;
    Q_DISABLE_COPY_MOVE(PlatformTtsService)

    QCoro::Task<> speak(QString text, QString languageTag) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> setRate(double rate) override;

    double rate() const { return _rate; }

    // The chunks a text is spoken in: sentence pieces joined two to a chunk, a long piece alone.
    static QStringList splitIntoClauses(const QString& text);
    // The engine's own rate for a stored rate: the engine paces 0.4 as normal.
    static double nativeRate(double rate);

    // How long the engine may take to accept an utterance before the speech is given up.
    static constexpr std::chrono::milliseconds kAcceptLimit { 5000 };
    static constexpr std::chrono::milliseconds kChunkPause { 280 };

private:
    QCoro::Task<bool> sendUtterance(
        std::weak_ptr<quint64> alive, std::shared_ptr<platform::TextToSpeech> engine, quint64 token, QString chunk);
    void onUtteranceEnded();
    void onEngineError(const QString& message);
    void complete(Completion<> wait);
    void releaseWaits();
    void forgetUtterance(quint64 token);

    std::shared_ptr<platform::TextToSpeech> _engine;
    std::shared_ptr<Clock> _clock;
    bool _configured = false;
    double _rate = 1.0;
    // Raised by every speak and stop: a speak goes on only while it is the latest of them. Running
    // speaks hold it weakly, which also tells them whether the service still exists.
    std::shared_ptr<quint64> _session = std::make_shared<quint64>(0);
    quint64 _lastToken = 0;
    // Utterances handed to the engine whose end it has not reported yet, oldest first. The engine
    // reports the end of each exactly once, in order, so a report belongs to the oldest here.
    std::deque<quint64> _atEngine;
    // The waits of utterances whose end a speak still awaits, by utterance.
    std::map<quint64, Completion<>> _waits;
};

} // namespace kestrine
