// What the word-graph layout costs on the UI thread. A seeded generator makes a graph of 500 nodes
// and 1 500 edges; the engine steps it until it settles and the figure is steps per second. Also
// printed: the median time of one step of that graph, and the time an 80-node graph (240 edges)
// takes from its data to a settled layout. Goals: one step of 500 nodes under 4 ms, 80 nodes
// settled within 100 ms.
#include "features/vocabulary/presentation/graph/force_graph_engine.h"

#include "bench_stats.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <random>
#include <vector>

using namespace kestrine;

namespace {

GraphData benchGraph(int nodes, int edges, std::mt19937& generator)
{
    GraphData data;
    for (int i = 0; i < nodes; ++i) {
        GraphNode node;
        node.id = QStringLiteral("n%1").arg(i);
        node.word = QStringLiteral("word%1").arg(i);
        data.nodes.append(node);
    }
    std::uniform_int_distribution<int> pick(0, nodes - 1);
    for (int i = 0; i < edges; ++i) {
        data.edges.append(GraphEdge { QStringLiteral("e%1").arg(i), QStringLiteral("n%1").arg(pick(generator)),
            QStringLiteral("word%1").arg(pick(generator)), QStringLiteral("synonym") });
    }
    return data;
}

ForceGraphEngine::RandomSource benchRandom(std::mt19937& generator)
{
    return [&generator]() { return std::uniform_real_distribution<double>(0.0, 1.0)(generator); };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::mt19937 generator(20261215);

    ForceGraphEngine large(benchRandom(generator));
    large.setData(benchGraph(500, 1500, generator));
    std::vector<double> stepMs;
    QElapsedTimer total;
    total.start();
    constexpr int kStepCap = 20'000;
    int steps = 0;
    while (large.isRunning() && steps < kStepCap) {
        QElapsedTimer one;
        one.start();
        large.step();
        stepMs.push_back(double(one.nsecsElapsed()) / 1e6);
        ++steps;
    }
    const double seconds = double(total.nsecsElapsed()) / 1e9;

    std::printf("build type: %s\n", KESTRINE_BENCH_BUILD_TYPE);
    std::printf("500 nodes: %d steps (%s), median step %.3f ms\n", steps,
        steps > ForceGraphEngine::kCoolingAfterSteps ? "stopped by the cooling" : "settled", bench::median(stepMs));
    std::fflush(stdout);

    std::vector<double> settleMs;
    std::vector<double> settleSteps;
    int unsettled = 0;
    for (int round = 0; round < 9; ++round) {
        ForceGraphEngine small(benchRandom(generator));
        const GraphData data = benchGraph(80, 240, generator);
        QElapsedTimer timer;
        timer.start();
        small.setData(data);
        int smallSteps = 0;
        while (small.isRunning() && smallSteps < kStepCap) {
            small.step();
            ++smallSteps;
        }
        // A graph that did not settle by itself is stopped by the engine's cooling.
        unsettled += smallSteps > ForceGraphEngine::kCoolingAfterSteps ? 1 : 0;
        settleMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        settleSteps.push_back(smallSteps);
    }

    std::printf("80 nodes: median %.2f ms, median %.0f steps, %d of 9 stopped by the cooling\n",
        bench::median(settleMs), bench::median(settleSteps), unsettled);
    std::printf("steps per second (500 nodes, 1500 edges) = %.0f (goal: over 250, a step under 4 ms)\n",
        double(steps) / seconds);
    return 0;
}
