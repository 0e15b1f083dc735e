#pragma once

#include "bench_cpu_time.h"

#include <QElapsedTimer>

namespace kestrine::bench {

// One timed stretch: wall time and processor time from the same start.
class Stopwatch {
public:
    explicit Stopwatch(bool wholeProcess = false)
        : _wholeProcess(wholeProcess)
        , _cpuStart(cpu())
    {
        _wall.start();
    }
    double wallMs() const { return double(_wall.nsecsElapsed()) / 1e6; }
    double cpuMs() const { return cpu() - _cpuStart; }

private:
    double cpu() const { return _wholeProcess ? processCpuMs() : threadCpuMs(); }

    bool _wholeProcess;
    double _cpuStart;
    QElapsedTimer _wall;
};

} // namespace kestrine::bench
