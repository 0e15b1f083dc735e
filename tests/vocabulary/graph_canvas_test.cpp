// The canvas's maths in tables (radius, label scale, fit, zoom limits, hit test) and its tap-versus-pan
// rule on a real widget offscreen.
#include "features/vocabulary/presentation/graph/force_graph_engine.h"
#include "features/vocabulary/presentation/graph/graph_canvas.h"
#include "features/vocabulary/presentation/graph/graph_canvas_math.h"

#include <QImage>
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

// How far two colours are apart, by their largest channel difference.
int graphCanvasColourGap(QRgb a, QRgb b)
{
    return std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) });
}

// `color` at `alpha` of 255 over the canvas's ground.
QRgb graphCanvasOverGround(QRgb color, int alpha)
{
    const QRgb ground = 0xFFF6F8FA;
    const auto mix = [alpha](int top, int below) { return (top * alpha + below * (255 - alpha)) / 255; };
    return qRgb(mix(qRed(color), qRed(ground)), mix(qGreen(color), qGreen(ground)), mix(qBlue(color), qBlue(ground)));
}

struct GraphCanvasPicture {
    ForceGraphEngine engine;
    GraphCanvas canvas { &engine };
    QImage image;

    // The head word "m" at (-150, 0), a synonym "s" of difficulty 3 at (150, 0) and an antonym "a"
    // at (0, 250) (placed below by hand-picked numbers: angle 0.25 turns), on a 400 x 300 canvas.
    explicit GraphCanvasPicture(std::optional<QString> selected = std::nullopt)
        : engine(placesWithBelow())
    {
        canvas.resize(400, 300);
        canvas.setSelectedId(selected);
        GraphNode head = graphCanvasNode("m", 1, "main");
        engine.setData(GraphData { { head, graphCanvasNode("s"), graphCanvasNode("a", 3, "antonym") },
            { GraphEdge { t("e1"), t("m"), t("s"), t("synonym") },
                GraphEdge { t("e2"), t("nowhere"), t("gone"), t("root") },
                GraphEdge { t("e3"), t("a"), t("nobody"), t("antonym") } } });
    }
    static ForceGraphEngine::RandomSource placesWithBelow()
    {
        auto values = std::make_shared<std::vector<double>>(
            std::vector<double> { 0.5, 90.0 / 220, 0.0, 90.0 / 220, 0.25, 190.0 / 220 });
        auto next = std::make_shared<size_t>(0);
        return [values, next]() { return (*values)[(*next)++ % values->size()]; };
    }
    void paint()
    {
        image = QImage(canvas.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        canvas.render(&image);
    }
    QPoint at(const QPointF& graphPoint) const
    {
        return (canvas.view().offset + graphPoint * canvas.view().scale).toPoint();
    }
    QRgb pixel(const QPointF& graphPoint) const { return image.pixel(at(graphPoint)); }
    // The smallest gap to `color` within two pixels of a graph point (strokes are antialiased).
    int nearestGap(const QPointF& graphPoint, QRgb color) const
    {
        int best = 255;
        const QPoint centre = at(graphPoint);
        for (int dx = -2; dx <= 2; ++dx) {
            for (int dy = -2; dy <= 2; ++dy) {
                best = std::min(best, graphCanvasColourGap(image.pixel(centre + QPoint(dx, dy)), color));
            }
        }
        return best;
    }
};

TEST(GraphCanvasPaintTest, NodesEdgesAndLabelsWhereTheViewPutsThem)
{
    GraphCanvasPicture picture;
    const GraphView view = picture.canvas.view();
    // The fit: the nodes' squares plus 80 units fill the narrower side, centred.
    EXPECT_NEAR(view.scale, std::min(400.0 / (150 + 27 + 150 + 38 + 80), 300.0 / (250 + 27 + 38 + 80)), 1e-9);
    picture.paint();

    EXPECT_EQ(picture.image.pixel(2, 2), 0xFFF6F8FAu);
    // The head word is filled dark; another node white, ringed in its relation's colour.
    EXPECT_LE(graphCanvasColourGap(picture.pixel(QPointF(-150, 28)), 0xFF1F3A5F), 4);
    EXPECT_LE(graphCanvasColourGap(picture.pixel(QPointF(165, 0)), 0xFFFFFFFF), 4);
    EXPECT_LE(picture.nearestGap(QPointF(150 + 27, 0), 0xFF2E9E5B), 16);
    EXPECT_LE(picture.nearestGap(QPointF(27, 250), 0xFFE5484D), 16);
    // The synonym edge between them, at alpha 140, away from the label box at its midpoint.
    EXPECT_LE(picture.nearestGap(QPointF(-80, 0), graphCanvasOverGround(0xFF2E9E5B, 140)), 32);
    // At this scale (over 0.7) the midpoint carries the relation's label on a white box.
    ASSERT_GE(view.scale, 0.7);
    EXPECT_LE(picture.nearestGap(QPointF(0, 0), 0xFF2E9E5B), 40);
    EXPECT_LE(graphCanvasColourGap(picture.pixel(QPointF(-13, -6)), 0xFFFFFFFF), 12);
    // An edge whose ends name no node is not drawn; one with one lost end runs to the origin.
    EXPECT_LE(picture.nearestGap(QPointF(0, 170), graphCanvasOverGround(0xFFE5484D, 140)), 32);
    EXPECT_EQ(picture.pixel(QPointF(60, 100)), 0xFFF6F8FAu);
}

TEST(GraphCanvasPaintTest, EdgeLabelsOnlyFromScaleSevenTenthsAndTheSelectionRing)
{
    GraphCanvasPicture picture(t("s"));
    picture.paint();
    // The ring of the selected node, 5 units outside its edge.
    EXPECT_LE(picture.nearestGap(QPointF(150 + 32, 0), graphCanvasOverGround(0xFF1F3A5F, 89)), 16);
    EXPECT_EQ(picture.pixel(QPointF(-150 - 43, 0)), 0xFFF6F8FAu);

    // Zoom out to just below 0.7: the midpoint shows the plain edge, without its label.
    const QPointF empty(2, 2);
    picture.canvas.beginGesture(empty);
    picture.canvas.updateGesture(empty, 0.69 / picture.canvas.view().scale);
    picture.canvas.endGesture();
    ASSERT_NEAR(picture.canvas.view().scale, 0.69, 1e-9);
    picture.paint();
    // Where the label's white box was, the ground shows.
    EXPECT_EQ(picture.pixel(QPointF(-13, -6)), 0xFFF6F8FAu);
}

TEST(GraphCanvasPaintTest, TheTickStopsOnceTheLayoutSettles)
{
    ForceGraphEngine engine(graphCanvasPlaces({ 60 }));
    GraphCanvas canvas(&engine);
    canvas.resize(200, 200);
    engine.setData(GraphData { { graphCanvasNode("a") }, {} });
    ASSERT_TRUE(canvas.isTicking());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.isRunning() && !canvas.isTicking(); }, 10000));
}

} // namespace
} // namespace kestrine::test
