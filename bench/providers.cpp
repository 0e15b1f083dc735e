// How much a provider read and a dependency rebuild cost, on a chain like the session → repository
// → list providers of the application. The goal: a read of a built provider below 100 ns, so the few
// hundred reads of building a screen stay far below a millisecond.
#include "core/providers/providers.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace kestrine;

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("%s build\n", KESTRINE_BENCH_BUILD_TYPE);
    ProvidersBenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.readNs > 0) {
        std::printf("provider read = %.1f ns (goal: below 100 ns)\n", reporter.readNs);
    }
    return 0;
}
