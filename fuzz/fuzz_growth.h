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

// What `small` and `large` cost in this thread's processor time, the least of kTimeRuns runs each.
struct TimeGrowth {
    double smallMs = 0;
    double largeMs = 0;

    bool within(double factor, double baseMs) const { return largeMs <= factor * smallMs + baseMs; }
};

// Runs `small` and `large` in turns, kTimeRuns times each; a shape past `factor` is measured again,
// twice at the most: work that grows with the square does every time, a machine busy with other
// work seldom thrice. Answers the last measure.
template <class Small, class Large>
TimeGrowth timeInTurns(Small&& small, Large&& large, double factor = kTimeGrowth, double baseMs = kTimeBaseMs)
{
    TimeGrowth growth;
    for (int round = 0; round < 3; ++round) {
        growth.smallMs = std::numeric_limits<double>::max();
        growth.largeMs = std::numeric_limits<double>::max();
        for (int k = 0; k < kTimeRuns; ++k) {
            double start = threadCpuMs();
            small();
            growth.smallMs = std::min(growth.smallMs, threadCpuMs() - start);
            start = threadCpuMs();
            large();
            growth.largeMs = std::min(growth.largeMs, threadCpuMs() - start);
        }
        if (growth.within(factor, baseMs)) {
            break;
        }
    }
    return growth;
}

template <class Small, class Large>
void expectLinearTime(const char* what, Small&& small, Large&& large, const QByteArray& input)
{
    const TimeGrowth growth = timeInTurns(small, large);
    if (!growth.within(kTimeGrowth, kTimeBaseMs)) {
        abortWith(what, growth.smallMs, growth.largeMs, "ms", input);
    }
}

} // namespace kestrine::fuzz
