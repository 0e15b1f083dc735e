#pragma once

// Work held to a shape's size by this thread's processor time, never by a clock's limit: a text of a
// hostile shape against the same bytes as ordinary words, or against itself at four times the size,
// in the same run, the least of a few runs taken in turns (a busy machine slows a run, never speeds
// one up), and measured again before a comparison fails.

#include <QString>

#include <algorithm>
#include <ctime>
#include <limits>
#include <utility>

namespace kestrine::test {

inline double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Ordinary words of about `bytes` bytes: what a text of that size costs when nothing in it is
// hostile.
inline QString sameBytesAsWords(qsizetype bytes)
{
    static const QString kWords = QStringLiteral("the reader walked along the quiet river and thought of words ");
    return kWords.repeated(bytes / kWords.size() + 1).left(bytes);
}

// One run of `work`, in this thread's processor time.
template <class Work> double cpuMsOf(Work&& work)
{
    const double start = threadCpuMs();
    work();
    return threadCpuMs() - start;
}

// The least processor time of `runs` runs of `first` and of `second`, taken in turns.
template <class First, class Second> std::pair<double, double> leastCpuMs(First&& first, Second&& second, int runs = 3)
{
    double a = std::numeric_limits<double>::max();
    double b = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        a = std::min(a, cpuMsOf(first));
        b = std::min(b, cpuMsOf(second));
    }
    return { a, b };
}

// Two costs compared: whether the first stayed within a factor of the second (and a few
// milliseconds more, below which the machine decides and not the code).
struct CostComparison {
    double firstMs = 0;
    double secondMs = 0;
    bool holds = false;
};

// How many times a comparison that seems not to hold is measured in all: a busy machine slows a run
// now and then (and never speeds one up), seldom the best of three thrice in a row; work of another
// order than it should be fails every time.
inline constexpr int kMeasureRounds = 3;

// Whether `first` costs at most `factor` times what `second` costs and `baseMs` more. Each is a
// measure answering its own milliseconds (a run's processor time, see cpuMsOf, or the longest step
// of a run); the least of `runs` measures of each is taken, in turns, and a comparison that seems not
// to hold is measured again before it fails. Every test that compares two timings goes through this.
template <class First, class Second>
CostComparison compareMeasures(First&& first, Second&& second, double factor, double baseMs, int runs = 3)
{
    CostComparison compared;
    for (int round = 0; round < kMeasureRounds && !compared.holds; ++round) {
        compared.firstMs = std::numeric_limits<double>::max();
        compared.secondMs = std::numeric_limits<double>::max();
        for (int i = 0; i < runs; ++i) {
            compared.firstMs = std::min(compared.firstMs, double(first()));
            compared.secondMs = std::min(compared.secondMs, double(second()));
        }
        compared.holds = compared.firstMs <= factor * compared.secondMs + baseMs;
    }
    return compared;
}

// compareMeasures of the processor time of a run of `first` and of `second`.
template <class First, class Second>
CostComparison compareCpuMs(First&& first, Second&& second, double factor, double baseMs)
{
    return compareMeasures([&] { return cpuMsOf(first); }, [&] { return cpuMsOf(second); }, factor, baseMs);
}

// Linear work costs about 4 times as much at four times the size, work growing with the square 16;
// the machine's other work and fixed costs are allowed for.
inline constexpr double kLinearGrowth = 8;

// Whether `large` (the shape at four times the size) grew linearly from `small`, as compareCpuMs
// tells (a millisecond of `small` at the least).
template <class Small, class Large> bool growsLinearly(Small&& small, Large&& large, double* ratio = nullptr)
{
    const CostComparison compared = compareCpuMs(large, small, kLinearGrowth, kLinearGrowth);
    if (ratio) {
        *ratio = compared.firstMs / std::max(compared.secondMs, 1.0);
    }
    return compared.holds;
}

} // namespace kestrine::test
