// The force-directed layout: set-up rules and the forces of a tick, to the expected numbers, with a
// fixed sequence in place of the random source.
#include "features/vocabulary/presentation/graph/force_graph_engine.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace kestrine::test {
namespace {

// Hands out the given numbers in order (then zeros) and counts the draws.
struct GraphEngineSequence {
    std::shared_ptr<std::vector<double>> values;
    std::shared_ptr<size_t> drawn = std::make_shared<size_t>(0);

    explicit GraphEngineSequence(std::vector<double> list)
        : values(std::make_shared<std::vector<double>>(std::move(list)))
    {
    }
    ForceGraphEngine::RandomSource source() const
    {
        return [values = values, drawn = drawn]() {
            const size_t i = (*drawn)++;
            return i < values->size() ? (*values)[i] : 0.0;
        };
    }
};

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

GraphNode graphEngineNode(const QString& id, const QString& word = {})
{
    GraphNode node;
    node.id = id;
    node.word = word.isEmpty() ? id : word;
    return node;
}

GraphEdge graphEngineEdge(const QString& id, const QString& source, const QString& target)
{
    return GraphEdge { id, source, target, q("synonym") };
}

void expectPoint(const QPointF& actual, double x, double y)
{
    EXPECT_NEAR(actual.x(), x, 1e-9);
    EXPECT_NEAR(actual.y(), y, 1e-9);
}

TEST(ForceGraphEngineTest, SetDataKeepsFirstNodeAndEdgeOfAnIdAndResolvesEndsByWord)
{
    GraphEngineSequence random({ 0.0, 0.0, 0.25, 1.0 });
    ForceGraphEngine engine(random.source());
    QSignalSpy spy(&engine, &ForceGraphEngine::changed);
    GraphData data;
    data.nodes = { graphEngineNode(q("n1"), q("happy")), graphEngineNode(q("n1"), q("other")),
        graphEngineNode(q("n2"), q("Glad")) };
    data.edges = { graphEngineEdge(q("e"), q("Happy"), q("GLAD")), graphEngineEdge(q("e"), q("n2"), q("n1")),
        graphEngineEdge(q("f"), q("n1"), q("nobody")) };
    engine.setData(data);

    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(*random.drawn, 4u); // the repeated id draws no start point
    ASSERT_EQ(engine.nodes().size(), 2);
    EXPECT_EQ(engine.nodes()[0].word, q("happy"));
    expectPoint(engine.positionAt(0), 60, 0);
    expectPoint(engine.positionAt(1), 0, 280);
    EXPECT_EQ(engine.wordIndex().value(q("glad")), q("n2"));
    ASSERT_EQ(engine.edges().size(), 2);
    EXPECT_EQ(engine.edges()[0].source, q("n1"));
    EXPECT_EQ(engine.edges()[0].target, q("n2"));
    EXPECT_EQ(engine.edges()[1].target, q("nobody"));
    EXPECT_FALSE(engine.resolvePosition(q("nobody")));
    expectPoint(*engine.resolvePosition(q("glad")), 0, 280);
    EXPECT_FALSE(engine.resolvePosition(q("Glad"))); // the key is looked up as it is

    engine.setData(GraphData());
    EXPECT_FALSE(engine.hasData());
    EXPECT_TRUE(engine.edges().isEmpty());
    EXPECT_EQ(spy.count(), 2);
    engine.step();
    EXPECT_EQ(spy.count(), 2);
}

TEST(ForceGraphEngineTest, TwoNodesOnOneSpotArePushedApartAlongTheDiagonal)
{
    ForceGraphEngine engine(GraphEngineSequence({ 0, 0, 0, 0 }).source());
    engine.setData(GraphData { { graphEngineNode(q("a")), graphEngineNode(q("b")) }, {} });
    engine.step();
    // By one step the pair can take: the push of a pair that close grows so fast with a move that
    // the full force would fling them thousands of units apart.
    expectPoint(engine.positionAt(0), 60.849868923233508, 0.84999999999999987);
    expectPoint(engine.positionAt(1), 59.149868923233505, -0.84999999999999987);
}

TEST(ForceGraphEngineTest, ASingleNodeSettlesAfterTheGivenSteps)
{
    ForceGraphEngine engine(GraphEngineSequence({ 0, 1 }).source());
    QSignalSpy spy(&engine, &ForceGraphEngine::changed);
    engine.setData(GraphData { { graphEngineNode(q("a")) }, {} });
    for (int i = 0; i < 3; ++i) {
        engine.step();
    }
    expectPoint(engine.positionAt(0), 267.189359045, 0);
    for (int i = 3; i < 46; ++i) {
        engine.step();
    }
    EXPECT_TRUE(engine.isRunning());
    engine.step(); // the 47th tick brings the squared speed under 0.6
    EXPECT_FALSE(engine.isRunning());
    expectPoint(engine.positionAt(0), 1.67253773453117, 0);
    EXPECT_EQ(spy.count(), 1 + 47);
    engine.step();
    EXPECT_EQ(spy.count(), 1 + 47);
}

TEST(ForceGraphEngineTest, SpringsPullFarEndsTogetherAndPushNearOnesApart)
{
    struct Case {
        double radius; // the b of both start points: the nodes sit at (r, 0) and (-r, 0)
        bool withEdge;
        double x;
    };
    const Case cases[] = {
        { 0.5, true, 162.68588235294118 }, // 340 apart: pulled together
        { 0.0, true, 60.73430555555556 }, // 120 apart: pushed apart by the spring as well
        { 0.0, false, 60.13930555555555 }, // 120 apart without the edge: repulsion only
    };
    for (const Case& c : cases) {
        ForceGraphEngine engine(GraphEngineSequence({ 0, c.radius, 0.5, c.radius }).source());
        GraphData data { { graphEngineNode(q("a")), graphEngineNode(q("b")) }, {} };
        if (c.withEdge) {
            data.edges = { graphEngineEdge(q("e"), q("a"), q("b")), graphEngineEdge(q("self"), q("a"), q("a")) };
        }
        engine.setData(data);
        engine.step();
        EXPECT_NEAR(engine.positionAt(0).x(), c.x, 1e-9) << c.radius << c.withEdge;
        EXPECT_NEAR(engine.positionAt(1).x(), -c.x, 1e-9) << c.radius << c.withEdge;
    }
}

// A seeded graph of `nodes` nodes where node i links to `perNode` nodes drawn at random, with a
// seeded start; the engine's own numbers come from the same generator.
struct SeededGraph {
    std::shared_ptr<std::mt19937> generator;
    GraphData data;
};

SeededGraph seededGraph(unsigned seed, int nodes, int perNode)
{
    SeededGraph graph { std::make_shared<std::mt19937>(seed), {} };
    for (int i = 0; i < nodes; ++i) {
        graph.data.nodes.append(graphEngineNode(QStringLiteral("n%1").arg(i)));
    }
    for (int i = 0; i < nodes; ++i) {
        for (int k = 0; k < perNode; ++k) {
            const int other = int((*graph.generator)() % unsigned(nodes));
            graph.data.edges.append(graphEngineEdge(QStringLiteral("e%1-%2").arg(i).arg(k),
                QStringLiteral("n%1").arg(i), QStringLiteral("n%1").arg(other)));
        }
    }
    return graph;
}

ForceGraphEngine::RandomSource seededSource(std::shared_ptr<std::mt19937> generator)
{
    return [generator]() { return double((*generator)()) / 4294967296.0; };
}

int stepsUntilStopped(ForceGraphEngine& engine)
{
    int steps = 0;
    while (engine.isRunning() && steps < 10 * ForceGraphEngine::kMaxSteps) {
        engine.step();
        ++steps;
    }
    return steps;
}

TEST(ForceGraphEngineTest, DenseGraphsStopByTheEndOfTheCooling)
{
    for (unsigned seed : { 1u, 2u }) {
        for (int perNode : { 2, 3 }) {
            SeededGraph graph = seededGraph(seed, 80, perNode);
            ForceGraphEngine engine(seededSource(graph.generator));
            engine.setData(graph.data);
            const int steps = stepsUntilStopped(engine);
            EXPECT_FALSE(engine.isRunning()) << seed << " " << perNode;
            EXPECT_LE(steps, ForceGraphEngine::kMaxSteps) << seed << " " << perNode;
            // They do not settle by the energy rule alone: the cooling is what stops them.
            EXPECT_GT(steps, ForceGraphEngine::kCoolingAfterSteps) << seed << " " << perNode;
            // A new graph starts the simulation again, from a step count of zero.
            engine.setData(graph.data);
            EXPECT_TRUE(engine.isRunning());
            EXPECT_EQ(engine.stepCount(), 0);
            engine.step();
            EXPECT_TRUE(engine.isRunning());
        }
    }
}

TEST(ForceGraphEngineTest, SmallSparseGraphsSettleByTheEnergyRuleBeforeAnyCooling)
{
    // A word with its close neighbours comes to rest by itself; larger sparse graphs stop by the end
    // of the cooling at the latest.
    for (unsigned seed : { 1u, 2u, 3u, 4u }) {
        for (int nodes : { 6, 8, 10, 20, 40, 80 }) {
            SeededGraph graph = seededGraph(seed, nodes, 1);
            ForceGraphEngine engine(seededSource(graph.generator));
            engine.setData(graph.data);
            const int steps = stepsUntilStopped(engine);
            EXPECT_FALSE(engine.isRunning()) << seed << " " << nodes;
            EXPECT_LE(steps, nodes <= 10 ? ForceGraphEngine::kCoolingAfterSteps : ForceGraphEngine::kMaxSteps)
                << seed << " " << nodes;
        }
    }
}

// The largest distance from the origin of any node, and whether every position is a number.
struct GraphEngineSpread {
    double farthest = 0;
    bool finite = true;
};

GraphEngineSpread graphEngineSpread(const ForceGraphEngine& engine)
{
    GraphEngineSpread spread;
    for (int i = 0; i < engine.nodes().size(); ++i) {
        const QPointF p = engine.positionAt(i);
        spread.finite = spread.finite && std::isfinite(p.x()) && std::isfinite(p.y());
        spread.farthest = std::max(spread.farthest, std::hypot(p.x(), p.y()));
    }
    return spread;
}

GraphData graphEngineStar(int leaves)
{
    GraphData data;
    data.nodes.append(graphEngineNode(q("head")));
    for (int i = 0; i < leaves; ++i) {
        const QString leaf = QStringLiteral("leaf%1").arg(i);
        data.nodes.append(graphEngineNode(leaf));
        data.edges.append(graphEngineEdge(QStringLiteral("e%1").arg(i), q("head"), leaf));
    }
    return data;
}

// `edges` edges between nodes drawn at random (the bench's kind of graph).
GraphData graphEngineRandom(int nodes, int edges, std::mt19937& generator)
{
    GraphData data;
    for (int i = 0; i < nodes; ++i) {
        data.nodes.append(graphEngineNode(QStringLiteral("n%1").arg(i)));
    }
    for (int i = 0; i < edges; ++i) {
        const unsigned source = generator() % unsigned(nodes);
        const unsigned target = generator() % unsigned(nodes);
        data.edges.append(graphEngineEdge(
            QStringLiteral("e%1").arg(i), QStringLiteral("n%1").arg(source), QStringLiteral("n%1").arg(target)));
    }
    return data;
}

GraphData graphEngineComplete(int nodes)
{
    GraphData data;
    for (int i = 0; i < nodes; ++i) {
        data.nodes.append(graphEngineNode(QStringLiteral("n%1").arg(i)));
        for (int j = 0; j < i; ++j) {
            data.edges.append(graphEngineEdge(
                QStringLiteral("e%1-%2").arg(i).arg(j), QStringLiteral("n%1").arg(i), QStringLiteral("n%1").arg(j)));
        }
    }
    return data;
}

TEST(ForceGraphEngineTest, HubsAndDenseGraphsStayNearAndStopWithinSixSecondsOfFrames)
{
    // The canvas steps once a frame: 360 steps are six seconds at 60 frames a second.
    constexpr int kSixSecondsOfFrames = 360;
    // The fitted view must not have to shrink a graph to nothing to show every node.
    constexpr double kNear = 2000;
    std::mt19937 generator(52);
    const struct {
        const char* name;
        GraphData data;
    } cases[] = {
        { "star of 150", graphEngineStar(150) },
        { "star of 500", graphEngineStar(500) },
        { "80 nodes, 240 edges", graphEngineRandom(80, 240, generator) },
        { "30 nodes, 435 edges", graphEngineComplete(30) },
        { "500 nodes, 1500 edges", graphEngineRandom(500, 1500, generator) },
    };
    for (const auto& c : cases) {
        ForceGraphEngine engine(seededSource(std::make_shared<std::mt19937>(7)));
        engine.setData(c.data);
        double farthest = 0;
        bool finite = true;
        int steps = 0;
        while (engine.isRunning() && steps < 10 * ForceGraphEngine::kMaxSteps) {
            engine.step();
            ++steps;
            const GraphEngineSpread spread = graphEngineSpread(engine);
            farthest = std::max(farthest, spread.farthest);
            finite = finite && spread.finite;
        }
        EXPECT_FALSE(engine.isRunning()) << c.name;
        EXPECT_TRUE(finite) << c.name;
        EXPECT_LT(farthest, kNear) << c.name;
        EXPECT_LE(steps, kSixSecondsOfFrames) << c.name;
    }
}

TEST(ForceGraphEngineTest, ASmallGraphSettlesWhereTheForceLawAloneTakesIt)
{
    // A head word with eight neighbours and two links among them; with this start no two nodes
    // ever come close, so the layout is the one of the plain force law, step for step.
    const char* words[]
        = { "bright", "brilliant", "shiny", "dim", "brightness", "brighten", "clever", "radiant", "vivid" };
    GraphData data;
    for (const char* word : words) {
        data.nodes.append(graphEngineNode(q(word)));
    }
    for (int i = 1; i < 9; ++i) {
        data.edges.append(graphEngineEdge(QStringLiteral("e%1").arg(i), q("bright"), q(words[i])));
    }
    data.edges.append(graphEngineEdge(q("x1"), q("brilliant"), q("radiant")));
    data.edges.append(graphEngineEdge(q("x2"), q("brightness"), q("brighten")));
    ForceGraphEngine engine(seededSource(std::make_shared<std::mt19937>(1)));
    engine.setData(data);
    const int steps = stepsUntilStopped(engine);
    EXPECT_EQ(steps, 71);
    const double settled[][2] = { { -9.1366650091362747, -4.5734915632240307 },
        { -38.053819969951164, -152.77036853159476 }, { 77.522900990147335, -129.03908958525989 },
        { -61.779430101352808, 137.99627536605061 }, { 56.241813678567205, 119.88137368839364 },
        { 128.28791018419241, -25.328147199530484 }, { 137.64741592101393, 68.856676835857513 },
        { -142.69543614346307, -68.80205824844117 }, { -146.17591194528168, 49.919419356984967 } };
    for (int i = 0; i < 9; ++i) {
        expectPoint(engine.positionAt(i), settled[i][0], settled[i][1]);
    }
}

TEST(ForceGraphEngineTest, PositionsThatAreNoNumbersStopTheSimulation)
{
    // A start the random source makes unusable: the layout cannot go on from it.
    ForceGraphEngine engine(GraphEngineSequence({ std::nan(""), 0.5, 0.25, 0.5 }).source());
    QSignalSpy spy(&engine, &ForceGraphEngine::changed);
    engine.setData(GraphData { { graphEngineNode(q("a")), graphEngineNode(q("b")) }, {} });
    engine.step();
    EXPECT_FALSE(engine.isRunning());
    engine.step();
    EXPECT_EQ(spy.count(), 2);
}

TEST(ForceGraphEngineTest, StepBeforeAnyDataNotifiesNobody)
{
    ForceGraphEngine engine;
    QSignalSpy spy(&engine, &ForceGraphEngine::changed);
    engine.step();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(engine.hasData());
}

} // namespace
} // namespace kestrine::test
