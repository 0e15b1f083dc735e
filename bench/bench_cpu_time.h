#pragma once

#include <ctime>

namespace kestrine::bench {

// Processor time in milliseconds. On a machine shared with other work, wall time also counts the
// waits for a core; processor time counts only the work, so a ratio of two sides timed in turns
// stays put when the load changes.
inline double cpuMs(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// This thread's: for work that stays on the calling thread.
inline double threadCpuMs()
{
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
}

// The whole process's, every thread added: for work spread over worker threads.
inline double processCpuMs()
{
    return cpuMs(CLOCK_PROCESS_CPUTIME_ID);
}

} // namespace kestrine::bench
