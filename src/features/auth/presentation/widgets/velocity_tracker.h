#pragma once

#include <QtGlobal>

#include <deque>

namespace kestrine {

// Estimates how fast a pointer moved along one axis just before it was released, from the
// positions it reported with their times: a straight-line fit over the last 100 ms of movement.
// A pointer that rested for more than 40 ms before the estimate counts as stopped.
class VelocityTracker final {
public:
    static constexpr qint64 kHorizonMs = 100;
    static constexpr qint64 kAssumeStoppedMs = 40;

    void addPosition(qint64 timeMs, double position);
    // Logical pixels per second at `nowMs`; 0 when there is too little recent movement.
    double velocity(qint64 nowMs) const;
    void clear() { _samples.clear(); }

private:
    struct Sample {
        qint64 timeMs;
        double position;
    };
    std::deque<Sample> _samples;
};

} // namespace kestrine
