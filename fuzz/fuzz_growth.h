#pragma once

// The growth property the fuzz targets share: what a shape costs at four times its size over what it
// costs at the size stays below a factor, where linear work gives about 4 and work growing with the
// square of the input 16. The work is the steps the code counts (TextWork) where it counts them, and
// else this thread's processor time, the least of a few runs taken in turns.

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace kestrine::fuzz {

inline constexpr double kStepsGrowth = 6;
// Fixed costs at a small size (a page's bound of 64 KiB, say) are not growth.
inline constexpr double kStepsBase = 4096;
// Processor time moves with the machine's other work (a page fault on a loaded machine can take a
// millisecond): a wider factor, the least of five runs, and below some tens of milliseconds the
// machine decides, not the code (a quadratic piece of 8 KB takes that already under the sanitizers).
inline constexpr double kTimeGrowth = 8;
inline constexpr double kTimeBaseMs = 20;
inline constexpr int kTimeRuns = 5;

inline void abortWith(const char* what, double small, double large, const char* unit, const QByteArray& input)
{
    std::fprintf(stderr, "%s grew past linear: %.1f %s at four times the size against %.1f\n--- input\n%s\n---\n", what,
        large, unit, small, input.left(4000).constData());
    std::abort();
}

inline void expectLinearSteps(const char* what, size_t small, size_t large, const QByteArray& input)
{
    if (double(large) > kStepsGrowth * double(small) + kStepsBase) {
        abortWith(what, double(small), double(large), "steps", input);
    }
}

inline double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs `small` and `large` in turns, kTimeRuns times each; a shape past the factor is measured
// again, twice at the most, before it fails: work that grows with the square does every time, a
// machine busy with other work seldom thrice.
template <class Small, class Large>
void expectLinearTime(const char* what, Small&& small, Large&& large, const QByteArray& input)
{
    double smallMs = 0;
    double largeMs = 0;
    for (int round = 0; round < 3; ++round) {
        smallMs = std::numeric_limits<double>::max();
        largeMs = std::numeric_limits<double>::max();
        for (int k = 0; k < kTimeRuns; ++k) {
            double start = threadCpuMs();
            small();
            smallMs = std::min(smallMs, threadCpuMs() - start);
            start = threadCpuMs();
            large();
            largeMs = std::min(largeMs, threadCpuMs() - start);
        }
        if (largeMs <= kTimeGrowth * smallMs + kTimeBaseMs) {
            return;
        }
    }
    abortWith(what, smallMs, largeMs, "ms", input);
}

} // namespace kestrine::fuzz
