// How much a provider read and a dependency rebuild cost, on a chain like the session → repository
// → list providers of the application.
#include "core/providers/providers.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
