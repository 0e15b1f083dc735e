#pragma once

// Work held to a shape's size by this thread's processor time, never by a clock's limit: a text of a
// hostile shape against the same bytes as ordinary words, or against itself at four times the size,
// in the same run, the least of a few runs taken in turns (a busy machine slows a run, never speeds
// one up).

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

// The least processor time of `runs` runs of `first` and of `second`, taken in turns.
template <class First, class Second> std::pair<double, double> leastCpuMs(First&& first, Second&& second, int runs = 3)
{
    double a = std::numeric_limits<double>::max();
    double b = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        double start = threadCpuMs();
        first();
        a = std::min(a, threadCpuMs() - start);
        start = threadCpuMs();
        second();
        b = std::min(b, threadCpuMs() - start);
    }
    return { a, b };
}

// Linear work costs about 4 times as much at four times the size, work growing with the square 16;
// the machine's other work and fixed costs are allowed for.
inline constexpr double kLinearGrowth = 8;

// Whether `large` (the shape at four times the size) grew linearly from `small`: measured again, twice
// at the most, when it seems not to have (work that grows with the square does every time).
template <class Small, class Large> bool growsLinearly(Small&& small, Large&& large, double* ratio = nullptr)
{
    double grown = 0;
    for (int round = 0; round < 3; ++round) {
        const auto [a, b] = leastCpuMs(small, large);
        grown = b / std::max(a, 1.0);
        if (grown < kLinearGrowth) {
            break;
        }
    }
    if (ratio) {
        *ratio = grown;
    }
    return grown < kLinearGrowth;
}

} // namespace kestrine::test
