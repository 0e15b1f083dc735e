#pragma once

#include "core/async/clock.h"
#include "core/platform/platform_providers.h"
#include "core/providers/clock_provider.h"
#include "core/providers/providers.h"
#include "features/reader/data/platform_tts_service.h"
#include "features/reader/reader_providers.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/fake_text_to_speech.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace kestrine::test {

// Collects the warnings logged while it lives.
class LogCapture final {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(const QString& text) const;
    const QStringList& lines() const { return _lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler _previous;
    QStringList _lines;
};

// A run of the application's speech: a fake engine, a fake clock and a fresh container, used by the
// local learner (speech follows the learner).
class SpeechFixture : public ::testing::Test {
protected:
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeTextToSpeech> engine = std::make_shared<FakeTextToSpeech>();
    ProviderContainer container { {
        textToSpeechProvider.overrideWithValue(std::static_pointer_cast<platform::TextToSpeech>(engine)),
        clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(clock)),
        fixedSession(SessionSnapshot::local()),
    } };

    ReaderTtsController& controller() { return container.notifier(readerTtsProvider); }
    ReaderTtsState state() { return container.read(readerTtsProvider); }
    std::shared_ptr<TtsService> service() { return container.read(ttsServiceProvider); }

    // Runs what the event loop has queued (the service resumes its speech from there).
    static void drain()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
        }
    }
    void finishUtterance()
    {
        engine->finishUtterance();
        drain();
    }
    void advance(std::chrono::milliseconds by)
    {
        clock->advance(by);
        drain();
    }
    void pause() { advance(PlatformTtsService::kChunkPause); }
};

// Three chunks: two sentences, two sentences, one sentence.
inline const QString kFiveSentences = QStringLiteral("One. Two. Three. Four. Five.");
inline const QStringList kFiveSentenceChunks { QStringLiteral("One.Two."), QStringLiteral("Three.Four."),
    QStringLiteral("Five.") };

inline ReaderTtsState idleAt(double rate)
{
    return ReaderTtsState { false, rate, QString() };
}

} // namespace kestrine::test
