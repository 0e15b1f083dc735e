// The canvas's maths in tables (radius, label scale, fit, zoom limits, hit test) and its tap-versus-pan
// rule on a real widget offscreen.
#include "features/vocabulary/presentation/graph/force_graph_engine.h"
#include "features/vocabulary/presentation/graph/graph_canvas.h"
#include "features/vocabulary/presentation/graph/graph_canvas_math.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kestrine::test {
namespace {

QString t(const char* text)
{
    return QString::fromUtf8(text);
}

// Places nodes at given points: each start point is drawn from (angle, radius) numbers, so the
// source hands out the numbers that put node i at (x_i, 0) for x_i >= 60 and angle 0 or 0.5.
ForceGraphEngine::RandomSource graphCanvasPlaces(std::vector<double> xs)
{
    auto values = std::make_shared<std::vector<double>>();
    for (double x : xs) {
        values->push_back(x < 0 ? 0.5 : 0.0);
        values->push_back((std::abs(x) - 60) / 220);
    }
    auto next = std::make_shared<size_t>(0);
    return [values, next]() { return (*values)[(*next)++ % values->size()]; };
}

GraphNode graphCanvasNode(const char* id, std::optional<qint64> difficulty = 3, const char* category = "synonym")
{
    GraphNode node;
    node.id = t(id);
    node.word = t(id);
    node.difficulty = difficulty;
    node.category = t(category);
    return node;
}

TEST(GraphCanvasMathTest, RelationsRadiiAndLabelScale)
{
    EXPECT_EQ(relationColor(t("antonym")).rgba(), 0xFFE5484Du);
    EXPECT_EQ(relationColor(t("topic")).rgba(), 0xFF9AA5B1u);
    EXPECT_EQ(relationLabel(t("theme")), t("主题"));
    EXPECT_EQ(relationLabel(t("topic")), t("相关"));
    EXPECT_EQ(graphRelations().size(), 6u);

    const std::pair<std::optional<qint64>, double> radii[]
        = { { 1, 22 }, { 2, 24.5 }, { 3, 27 }, { 6, 34.5 }, { 9, 34.5 }, { 0, 22 }, { std::nullopt, 27 } };
    for (const auto& [difficulty, radius] : radii) {
        EXPECT_DOUBLE_EQ(GraphCanvasMath::nodeRadius(graphCanvasNode("a", difficulty)), radius);
    }
    EXPECT_DOUBLE_EQ(GraphCanvasMath::nodeRadius(graphCanvasNode("a", 1, "main")), 38);
    EXPECT_FALSE(GraphCanvasMath::drawsEdgeLabels(0.69));
    EXPECT_TRUE(GraphCanvasMath::drawsEdgeLabels(0.7));
}

TEST(GraphCanvasMathTest, FitAndZoomStayWithinTheirScales)
{
    ForceGraphEngine small(graphCanvasPlaces({ 60, -60, 100 }));
    small.setData(GraphData { { graphCanvasNode("a"), graphCanvasNode("b"), graphCanvasNode("c") }, {} });
    const GraphView fitted = *GraphCanvasMath::fit(small, QSizeF(400, 300));
    EXPECT_LE(fitted.scale, 1.5);
    EXPECT_FALSE(GraphCanvasMath::fit(small, QSizeF(0, 300)));

    ForceGraphEngine wide(graphCanvasPlaces({ 280, -280 }));
    wide.setData(GraphData { { graphCanvasNode("a"), graphCanvasNode("b") }, {} });
    EXPECT_DOUBLE_EQ(GraphCanvasMath::fit(wide, QSizeF(100, 100))->scale, 0.3);

    const GraphView base { 1, QPointF(10, 20) };
    EXPECT_DOUBLE_EQ(GraphCanvasMath::zoom(base, QPointF(), QPointF(), 0.1).scale, 0.3);
    EXPECT_DOUBLE_EQ(GraphCanvasMath::zoom(base, QPointF(), QPointF(), 9).scale, 3.5);
    // The graph point under the anchor ends under the focal point.
    const GraphView zoomed = GraphCanvasMath::zoom(base, QPointF(50, 50), QPointF(70, 40), 2);
    const QPointF under = base.toGraph(QPointF(50, 50));
    EXPECT_EQ(zoomed.toGraph(QPointF(70, 40)), under);
}

TEST(GraphCanvasMathTest, HitTestReachesRadiusPlusFourAndPrefersTheNearer)
{
    ForceGraphEngine engine(graphCanvasPlaces({ 100, 120 }));
    engine.setData(GraphData { { graphCanvasNode("a"), graphCanvasNode("b") }, {} });
    const GraphView view;
    const std::pair<QPointF, int> cases[] = {
        { QPointF(100, 0), 0 },
        { QPointF(111, 0), 1 }, // both reach; b is nearer
        { QPointF(110, 0), 0 }, // equally near: the first
        { QPointF(100, -31), 0 }, // 27 + 4
        { QPointF(100, -31.5), -1 },
        { QPointF(151, 0), 1 },
        { QPointF(151.1, 0), -1 },
    };
    for (const auto& [point, index] : cases) {
        EXPECT_EQ(GraphCanvasMath::hitTest(engine, view, point), index) << point.x() << "," << point.y();
    }
}

TEST(GraphCanvasTest, ATapUnderEightPixelsReportsTheNodeAndLongerMovesPan)
{
    ForceGraphEngine engine(graphCanvasPlaces({ 60 }));
    GraphCanvas canvas(&engine);
    canvas.resize(400, 300);
    engine.setData(GraphData { { graphCanvasNode("a") }, {} });
    ASSERT_TRUE(canvas.isTicking());
    std::vector<std::optional<GraphNode>> taps;
    canvas.setOnNodeTap([&taps](const std::optional<GraphNode>& node) { taps.push_back(node); });

    const QPointF center = canvas.view().offset + engine.positionAt(0) * canvas.view().scale;
    canvas.beginGesture(center);
    canvas.updateGesture(center + QPointF(7, 0), 1);
    canvas.endGesture();
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0]->id, t("a"));

    const QPointF before = canvas.view().offset;
    canvas.beginGesture(center);
    canvas.updateGesture(center + QPointF(8, 0), 1);
    canvas.endGesture();
    EXPECT_EQ(taps.size(), 1u);
    EXPECT_EQ(canvas.view().offset, before + QPointF(8, 0));

    // A press beside every node never taps.
    canvas.beginGesture(QPointF(1, 1));
    canvas.endGesture();
    EXPECT_EQ(taps.size(), 1u);

    // Settled: the tick stops; new data starts it again.
    while (engine.isRunning()) {
        engine.step();
    }
    QMetaObject::invokeMethod(
        &canvas, [] {}, Qt::DirectConnection);
    engine.setData(GraphData { { graphCanvasNode("b") }, {} });
    EXPECT_TRUE(canvas.isTicking());
}

} // namespace
} // namespace kestrine::test
