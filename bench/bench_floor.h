#pragma once

#include <QElapsedTimer>

#include <ctime>

namespace kestrine::bench {

// This thread's processor time in milliseconds: on a machine shared with other work, wall time also
// counts the waits for a core.
inline double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The processor time of every thread of this process, in milliseconds: for work that worker threads
// share with the interface thread.
inline double processCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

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
