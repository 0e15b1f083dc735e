/*
 * Keeps a short queue of timed positions and fits a least-squares line through the latest unbroken
 * run; the slope is the velocity. Samples must be added in time order, because the walk back stops
 * on age and gaps.
 */
#include "features/auth/presentation/widgets/velocity_tracker.h"

#include <cmath>

namespace kestrine {

namespace {
constexpr size_t kMaxSamples = 20;
}

void VelocityTracker::addPosition(qint64 timeMs, double position)
{
    _samples.push_back({ timeMs, position });
    while (_samples.size() > kMaxSamples) {
        _samples.pop_front();
    }
}

double VelocityTracker::velocity(qint64 nowMs) const
{
    if (_samples.size() < 2) {
        return 0;
    }
    const Sample& newest = _samples.back();
    if (nowMs - newest.timeMs > kAssumeStoppedMs) {
        return 0;
    }
    // Walk back from the newest sample while the movement is recent and continuous.
    double sumT = 0, sumX = 0, sumTT = 0, sumTX = 0;
    int count = 0;
    qint64 previousTime = newest.timeMs;
    for (auto it = _samples.rbegin(); it != _samples.rend(); ++it) {
        const qint64 age = newest.timeMs - it->timeMs;
        // With samples at 0, 50 and 60 ms, the 50 ms gap ends the walk after two, so the earlier
        // pause doesn't flatten the slope.
        if (age > kHorizonMs || previousTime - it->timeMs > kAssumeStoppedMs) {
            break;
        }
        previousTime = it->timeMs;
        const double t = -double(age) / 1000.0;
        sumT += t;
        sumX += it->position;
        sumTT += t * t;
        sumTX += t * it->position;
        ++count;
    }
    if (count < 2) {
        return 0;
    }
    const double denominator = count * sumTT - sumT * sumT;
    // Samples that all share one timestamp make this zero, and the slope would divide by it.
    if (std::abs(denominator) < 1e-12) {
        return 0;
    }
    return (count * sumTX - sumT * sumX) / denominator;
}

} // namespace kestrine
