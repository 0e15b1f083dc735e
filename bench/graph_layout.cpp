// What the word-graph layout costs on the UI thread, and how soon it comes to rest. A seeded
// generator makes a graph of 500 nodes and 1 500 edges; the engine steps it until it stops and the
// figure is steps per second. Also printed: the median time of one step of that graph, the time an
// 80-node graph (240 edges) takes from its data to a settled layout, and for hubs and dense graphs
// (stars of 150 and 500 leaves, 80 nodes with 240 edges, 30 nodes with all 435 links between them,
// 500 nodes with 1 500 edges) the steps until the engine stops and how far its farthest node got.
// The canvas steps once a frame, so 600 steps are ten seconds at 60 frames a second.
//
// Goal. The steps until a graph of 500 nodes rests are printed for the reader, with no goal: the
// engine's cooling stops every layout by its last cooling step (ForceGraphEngine::kMaxSteps), so a
// bound on them could never fail. The time of one step has a floor: the pass over every pair of the same positions that
// any all-pairs force layout makes, with only the distance and the push of each pair added up (the step adds the
// springs, the stiffness bound and the move). Each step of the 500-node graph is followed by the floor's pass over the
// positions it left, both in this thread's processor time, and the goal is the ratio of the medians: below 2, where a
// step took 1.62 to 1.63 times the pass (about 0.75 ms against 0.46 ms) on the machine that set it. The 80-node
// settling time and the steps per second are printed for the reader: they are these two measures multiplied out.
#include "features/vocabulary/presentation/graph/force_graph_engine.h"

#include "bench_cpu_time.h"
#include "bench_stats.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace kestrine;
using kestrine::bench::threadCpuMs;

namespace {

GraphNode benchNode(int i)
{
    GraphNode node;
    node.id = QStringLiteral("n%1").arg(i);
    node.word = QStringLiteral("word%1").arg(i);
    return node;
}

GraphData benchGraph(int nodes, int edges, std::mt19937& generator)
{
    GraphData data;
    for (int i = 0; i < nodes; ++i) {
        data.nodes.append(benchNode(i));
    }
    std::uniform_int_distribution<int> pick(0, nodes - 1);
    for (int i = 0; i < edges; ++i) {
        const int source = pick(generator);
        const int target = pick(generator);
        data.edges.append(GraphEdge { QStringLiteral("e%1").arg(i), QStringLiteral("n%1").arg(source),
            QStringLiteral("word%1").arg(target), QStringLiteral("synonym") });
    }
    return data;
}

GraphData benchStar(int leaves)
{
    GraphData data;
    for (int i = 0; i <= leaves; ++i) {
        data.nodes.append(benchNode(i));
        if (i > 0) {
            data.edges.append(GraphEdge { QStringLiteral("e%1").arg(i), QStringLiteral("n0"),
                QStringLiteral("n%1").arg(i), QStringLiteral("synonym") });
        }
    }
    return data;
}

GraphData benchComplete(int nodes)
{
    GraphData data;
    for (int i = 0; i < nodes; ++i) {
        data.nodes.append(benchNode(i));
        for (int j = 0; j < i; ++j) {
            data.edges.append(GraphEdge { QStringLiteral("e%1-%2").arg(i).arg(j), QStringLiteral("n%1").arg(i),
                QStringLiteral("n%1").arg(j), QStringLiteral("synonym") });
        }
    }
    return data;
}

ForceGraphEngine::RandomSource benchRandom(std::mt19937& generator)
{
    return [&generator]() { return std::uniform_real_distribution<double>(0.0, 1.0)(generator); };
}

constexpr int kStepCap = 20'000;

struct BenchRun {
    int steps = 0;
    double farthest = 0;
    bool finite = true;
};

// Steps the engine until it stops (or the cap), watching how far any node gets.
BenchRun benchUntilStopped(ForceGraphEngine& engine)
{
    BenchRun run;
    while (engine.isRunning() && run.steps < kStepCap) {
        engine.step();
        ++run.steps;
        for (int i = 0; i < engine.nodes().size(); ++i) {
            const QPointF p = engine.positionAt(i);
            run.finite = run.finite && std::isfinite(p.x()) && std::isfinite(p.y());
            run.farthest = std::max(run.farthest, std::hypot(p.x(), p.y()));
        }
    }
    return run;
}

struct BenchPoint {
    double x = 0;
    double y = 0;
};

// The floor of a step: every pair of the positions once, its distance and inverse-square push added
// to both nodes' velocities. Returns a sum of the velocities, so that the pass is not left out.
double benchAllPairsPass(const std::vector<BenchPoint>& positions, std::vector<BenchPoint>& velocities)
{
    const size_t count = positions.size();
    velocities.assign(count, BenchPoint {});
    for (size_t i = 0; i < count; ++i) {
        const BenchPoint pi = positions[i];
        for (size_t j = i + 1; j < count; ++j) {
            const double dx = pi.x - positions[j].x;
            const double dy = pi.y - positions[j].y;
            const double dist = std::max(1.0, std::sqrt(dx * dx + dy * dy));
            const double push = ForceGraphEngine::kRepulsion / (dist * dist * dist);
            velocities[i].x += dx * push;
            velocities[i].y += dy * push;
            velocities[j].x -= dx * push;
            velocities[j].y -= dy * push;
        }
    }
    double sum = 0;
    for (const BenchPoint& v : velocities) {
        sum += v.x + v.y;
    }
    return sum;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::mt19937 generator(20261215);

    ForceGraphEngine large(benchRandom(generator));
    large.setData(benchGraph(500, 1500, generator));
    std::vector<double> stepMs;
    std::vector<double> floorMs;
    std::vector<BenchPoint> positions;
    std::vector<BenchPoint> velocities;
    double sink = 0;
    double seconds = 0;
    int steps = 0;
    while (large.isRunning() && steps < kStepCap) {
        QElapsedTimer one;
        one.start();
        double start = threadCpuMs();
        large.step();
        stepMs.push_back(threadCpuMs() - start);
        seconds += double(one.nsecsElapsed()) / 1e9;
        ++steps;
        positions.resize(size_t(large.nodes().size()));
        for (int i = 0; i < large.nodes().size(); ++i) {
            const QPointF p = large.positionAt(i);
            positions[size_t(i)] = { p.x(), p.y() };
        }
        start = threadCpuMs();
        sink += benchAllPairsPass(positions, velocities);
        floorMs.push_back(threadCpuMs() - start);
    }

    std::printf("build type: %s\n", KESTRINE_BENCH_BUILD_TYPE);
    std::printf("500 nodes: %d steps (%s), median step %.3f ms%s\n", steps,
        steps > ForceGraphEngine::kCoolingAfterSteps ? "stopped by the cooling" : "settled", bench::median(stepMs),
        std::isfinite(sink) ? "" : ", forces no longer numbers");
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

    const struct {
        const char* name;
        GraphData data;
        bool fiveHundred;
    } shapes[] = {
        { "star of 150 leaves", benchStar(150), false },
        { "star of 500 leaves", benchStar(500), true },
        { "80 nodes, 240 edges", benchGraph(80, 240, generator), false },
        { "30 nodes, 435 edges", benchComplete(30), false },
        { "500 nodes, 1500 edges", benchGraph(500, 1500, generator), true },
    };
    // The slowest of the graphs of 500 nodes (the timed one included).
    int largestSettle = steps;
    for (const auto& shape : shapes) {
        ForceGraphEngine engine(benchRandom(generator));
        engine.setData(shape.data);
        const BenchRun run = benchUntilStopped(engine);
        std::printf("%s: %d steps to settle%s, farthest node %.0f units from the centre%s\n", shape.name, run.steps,
            run.steps >= kStepCap ? " (still running at the cap)" : "", run.farthest,
            run.finite ? "" : ", positions no longer numbers");
        if (shape.fiveHundred) {
            largestSettle = std::max(largestSettle, run.steps);
        }
    }

    std::printf(
        "steps per second (500 nodes, 1500 edges, wall time of the steps alone) = %.0f\n", double(steps) / seconds);
    std::printf("steps to settle, 500 nodes = %d (the cooling stops any layout by step %d)\n", largestSettle,
        ForceGraphEngine::kMaxSteps);
    std::printf("one step of 500 nodes / all-pairs pass = %.2f (goal: below 2); %.3f ms against %.3f ms (medians of "
                "%d steps, processor time)\n",
        bench::median(stepMs) / bench::median(floorMs), bench::median(stepMs), bench::median(floorMs), steps);
    return 0;
}
