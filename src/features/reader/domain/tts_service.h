#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace kestrine {

// The speech rates the learner may choose, 1.0 being the normal pace.
inline constexpr double kMinSpeechRate = 0.25;
inline constexpr double kMaxSpeechRate = 2.0;

inline double clampSpeechRate(double rate)
{
    return std::clamp(rate, kMinSpeechRate, kMaxSpeechRate);
}

// Reads text aloud through the platform's speech engine. One speech at a time: a new `speak`
// takes over from one still running, which then speaks no further.
class TtsService {
public:
    virtual ~TtsService() = default;

    // Completes when the whole text was spoken, when speech was stopped or taken over, or when the
    // engine did not take a piece of it in time. An engine operation that fails is rethrown.
    virtual QCoro::Task<> speak(QString text, QString languageTag) = 0;
    // Completes once the engine was told to stop.
    virtual QCoro::Task<> stop() = 0;
    // Clamps the rate to the chosen range, keeps it for later speech and gives it to the engine now.
    virtual QCoro::Task<> setRate(double rate) = 0;
};

} // namespace kestrine
