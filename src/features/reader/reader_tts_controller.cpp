/*
 * Runs read-aloud as coroutines over a shared speech service and publishes their progress as one
 * state. Each speak or stop takes a new generation number before it waits, and after the wait it
 * writes the state only if that number is still the latest. When another learner takes over, the
 * number rises as well, so waiting calls leave the fresh idle state alone.
 */
#include "features/reader/reader_tts_controller.h"

#include "core/errors/error_text.h"
#include "core/session/account_guard.h"
#include "features/reader/reader_providers.h"

#include <QLoggingCategory>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcReaderTts, "kestrine.tts.reader", QtWarningMsg)

const QString kReaderTtsFailurePrefix = QStringLiteral("[tts] speech failed: ");

void logReaderTtsFailure(std::exception_ptr error)
{
    qCWarning(lcReaderTts).noquote() << kReaderTtsFailurePrefix + errorText(std::move(error));
}

} // namespace

ReaderTtsState ReaderTtsController::build()
{
    ref().listen(learnerGuardProvider, [this](const auto&, const auto&) { learnerLeft(); });
    return ReaderTtsState {};
}

void ReaderTtsController::learnerLeft()
{
    // A speak still setting up its rate starts nothing after this.
    ++_generation;
    setState(ReaderTtsState {});
}

void ReaderTtsController::stopIfLatest(int generation)
{
    // Speech that ended by itself leaves the generation unchanged, so the speaking flag is needed
    // too.
    if (generation == _generation && state().speaking) {
        stop();
    }
}

std::shared_ptr<TtsService> ReaderTtsController::service()
{
    return ref().read(ttsServiceProvider);
}

QCoro::Task<> ReaderTtsController::speak(QString text)
{
    // The coroutine can outlive the controller, so after each wait this is tested before any
    // member is touched.
    const std::weak_ptr<int> alive = _alive;
    const int generation = ++_generation;
    const double rate = state().rate;
    setState(ReaderTtsState { true, rate, text });
    const std::shared_ptr<TtsService> tts = service();
    try {
        co_await tts->setRate(rate);
        // A speak or stop that came in meanwhile owns the engine now.
        if (!alive.expired() && _generation == generation) {
            QCoro::Task<> speech = tts->speak(text, kLanguageTag);
            co_await std::move(speech);
        }
    } catch (...) {
        logReaderTtsFailure(std::current_exception());
    }
    if (alive.expired() || _generation != generation) {
        co_return;
    }
    // The rate is read again because setRate may have changed it during the speech.
    setState(ReaderTtsState { false, state().rate, QString() });
}

QCoro::Task<> ReaderTtsController::stop()
{
    const std::weak_ptr<int> alive = _alive;
    // If speak took 1 and this takes 2, the resumed speak finds 1 outdated and leaves the state
    // alone.
    const int generation = ++_generation;
    const std::shared_ptr<TtsService> tts = service();
    try {
        co_await tts->stop();
    } catch (...) {
        logReaderTtsFailure(std::current_exception());
    }
    if (alive.expired() || _generation != generation) {
        co_return;
    }
    setState(ReaderTtsState { false, state().rate, QString() });
}

QCoro::Task<> ReaderTtsController::setRate(double rate)
{
    // No new generation is taken here: running speech stays the latest and still sets idle when it
    // ends.
    const std::weak_ptr<int> alive = _alive;
    const double clamped = clampSpeechRate(rate);
    const std::shared_ptr<TtsService> tts = service();
    try {
        co_await tts->setRate(clamped);
    } catch (...) {
        // The service keeps the rate for the next speech even when the engine refused it now.
        logReaderTtsFailure(std::current_exception());
    }
    if (alive.expired()) {
        co_return;
    }
    setState(ReaderTtsState { state().speaking, clamped, QString() });
}

} // namespace kestrine
