// How much a provider read and a dependency rebuild cost, on a chain like the session → repository
// → list providers of the application; a read of a built provider should stay far below a
// microsecond, so the few hundred reads of building a screen stay far below a millisecond.
//
// The floor of a read is a lookup of the same value in a plain std::unordered_map keyed by the
// provider's address, as any store of values by key must do at least; the container adds its own
// key, the checks that the value is built and not stale, and the dispose bookkeeping. The two are
// timed in turns, 200 000 reads a round, in this thread's processor time, and the goal is the ratio
// of their medians: below 5, where the read took 3.0 to 4.3 times the lookup (9 to 15 ns against
// 2.9 to 3.5 ns; from one run to the next both sides moved, together) on the machine that set it. The rebuilds have no
// such floor (nothing else does their work) and no goal: they are printed for the reader.
#include "core/providers/providers.h"
#include "bench_cpu_time.h"
#include "bench_stats.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

using namespace kestrine;
using kestrine::bench::median;
using kestrine::bench::threadCpuMs;

namespace {

const Provider<int> baseProvider([](Ref&) { return 1; });
const Provider<int> middleProvider([](Ref& ref) { return ref.watch(baseProvider) + 1; });
const ProviderFamily<int, int> leafFamily([](Ref& ref, const int& i) { return ref.watch(middleProvider) + i; });

void BM_ReadBuilt(benchmark::State& state)
{
    ProviderContainer container;
    container.read(middleProvider);
    for (auto _ : state) {
        benchmark::DoNotOptimize(container.read(middleProvider));
    }
}
BENCHMARK(BM_ReadBuilt);

void BM_InvalidateFanOut(benchmark::State& state)
{
    ProviderContainer container;
    std::vector<ProviderSubscription> subs;
    for (int i = 0; i < state.range(0); ++i) {
        subs.push_back(container.listen(leafFamily(i), [](const auto&, const auto&) {}));
    }
    for (auto _ : state) {
        container.invalidate(baseProvider);
    }
}
BENCHMARK(BM_InvalidateFanOut)->Arg(10)->Arg(1000);

// The console table, keeping the time of a read for the goal line.
class ProvidersBenchReporter final : public benchmark::ConsoleReporter {
public:
    ProvidersBenchReporter()
        : ConsoleReporter(OO_None)
    {
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.benchmark_name() == "BM_ReadBuilt") {
                readNs = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double readNs = 0;
};

struct ReadTurns {
    double readNs = 0;
    double lookupNs = 0;
};

// The container's read of a built provider and a plain map's lookup of the same value under the
// provider's address, in turns; nanoseconds a read, medians of this thread's processor time.
ReadTurns readsInTurns(int rounds, int reads)
{
    ProviderContainer container;
    const int value = container.read(middleProvider);
    std::unordered_map<const void*, std::unique_ptr<int>> plain;
    // Neighbours, as a container holds other providers too.
    static const char neighbours[64] = {};
    for (int i = 0; i < 64; ++i) {
        plain.emplace(&neighbours[i], std::make_unique<int>(i));
    }
    plain.emplace(&middleProvider, std::make_unique<int>(value));
    std::vector<double> read;
    std::vector<double> lookup;
    for (int round = 0; round < rounds; ++round) {
        double start = threadCpuMs();
        for (int i = 0; i < reads; ++i) {
            benchmark::DoNotOptimize(container.read(middleProvider));
        }
        read.push_back((threadCpuMs() - start) * 1e6 / reads);
        start = threadCpuMs();
        for (int i = 0; i < reads; ++i) {
            const void* key = &middleProvider;
            benchmark::DoNotOptimize(key);
            benchmark::DoNotOptimize(*plain.find(key)->second);
        }
        lookup.push_back((threadCpuMs() - start) * 1e6 / reads);
    }
    return { median(read), median(lookup) };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("%s build\n", KESTRINE_BENCH_BUILD_TYPE);
    ProvidersBenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    constexpr int kRounds = 31;
    constexpr int kReads = 200'000;
    const ReadTurns turns = readsInTurns(kRounds, kReads);
    std::printf("provider read / map lookup of the same value = %.2f (goal: below 5); %.1f ns against %.1f ns "
                "(medians of %d turns of %d reads, processor time; %.1f ns in the table above)\n",
        turns.readNs / turns.lookupNs, turns.readNs, turns.lookupNs, kRounds, kReads, reporter.readNs);
    return 0;
}
