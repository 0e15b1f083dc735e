// The force-directed layout: set-up rules and the forces of a tick, to the expected numbers, with a
// fixed sequence in place of the random source.
#include "features/vocabulary/presentation/graph/force_graph_engine.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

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
    expectPoint(engine.positionAt(0), 3366.712260613512, 3307.222260613512);
    expectPoint(engine.positionAt(1), -3247.732260613512, -3307.222260613512);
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

TEST(ForceGraphEngineTest, SparseGraphsSettleByTheEnergyRuleBeforeAnyCooling)
{
    for (unsigned seed : { 1u, 2u, 3u, 4u }) {
        for (int nodes : { 20, 40, 80 }) {
            SeededGraph graph = seededGraph(seed, nodes, 1);
            ForceGraphEngine engine(seededSource(graph.generator));
            engine.setData(graph.data);
            const int steps = stepsUntilStopped(engine);
            EXPECT_FALSE(engine.isRunning()) << seed << " " << nodes;
            EXPECT_LE(steps, ForceGraphEngine::kCoolingAfterSteps) << seed << " " << nodes;
        }
    }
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
