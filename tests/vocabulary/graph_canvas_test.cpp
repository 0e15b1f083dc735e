// The canvas's maths in tables (radius, label scale, fit, zoom limits, hit test) and its tap-versus-pan
// rule on a real widget offscreen.
#include "features/vocabulary/presentation/graph/force_graph_engine.h"
#include "features/vocabulary/presentation/graph/graph_canvas.h"
#include "features/vocabulary/presentation/graph/graph_canvas_math.h"
#include "support/app_harness.h"

#include <QImage>
#include <QPointingDevice>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <random>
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

GraphData graphCanvasStar(int leaves)
{
    GraphData data;
    data.nodes.append(graphCanvasNode("head", 3, "main"));
    for (int i = 0; i < leaves; ++i) {
        const QString leaf = QStringLiteral("leaf%1").arg(i);
        GraphNode node = graphCanvasNode("", 3);
        node.id = node.word = leaf;
        data.nodes.append(node);
        data.edges.append(GraphEdge { QStringLiteral("e%1").arg(i), t("head"), leaf, t("synonym") });
    }
    return data;
}

ForceGraphEngine::RandomSource graphCanvasSeeded(unsigned seed)
{
    auto generator = std::make_shared<std::mt19937>(seed);
    return [generator]() { return double((*generator)()) / 4294967296.0; };
}

// Whether every node's centre lies on the canvas under its view.
bool graphCanvasShowsEveryNode(const ForceGraphEngine& engine, const GraphCanvas& canvas)
{
    const QRectF area(QPointF(), QSizeF(canvas.size()));
    for (int i = 0; i < engine.nodes().size(); ++i) {
        if (!area.contains(canvas.view().offset + engine.positionAt(i) * canvas.view().scale)) {
            return false;
        }
    }
    return true;
}

TEST(GraphCanvasTest, AHubOfOneHundredAndFiftyStaysInViewWhileItSettlesAndTheTickStops)
{
    ForceGraphEngine engine(graphCanvasSeeded(3));
    GraphCanvas canvas(&engine);
    canvas.resize(600, 450);
    engine.setData(graphCanvasStar(150));
    int steps = 0;
    int stepsOffCanvas = 0;
    while (engine.isRunning() && steps < 5000) {
        engine.step();
        ++steps;
        stepsOffCanvas += graphCanvasShowsEveryNode(engine, canvas) ? 0 : 1;
    }
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(stepsOffCanvas, 0);
    EXPECT_TRUE(waitUntil([&] { return !canvas.isTicking(); }));

    // The head word is drawn where the view puts it.
    QImage image(canvas.size(), QImage::Format_ARGB32);
    canvas.render(&image);
    const QPoint head = (canvas.view().offset + engine.positionAt(0) * canvas.view().scale).toPoint();
    EXPECT_LE(graphCanvasColourGap(image.pixel(head + QPoint(0, 8)), 0xFF1F3A5F), 4);
}

TEST(GraphCanvasTest, TheViewStaysWhereTheLearnerMovedIt)
{
    ForceGraphEngine engine(graphCanvasSeeded(3));
    GraphCanvas canvas(&engine);
    canvas.resize(600, 450);
    engine.setData(graphCanvasStar(40));
    for (int i = 0; i < 5; ++i) {
        engine.step();
    }
    canvas.beginGesture(QPointF(5, 5));
    canvas.updateGesture(QPointF(35, 5), 1);
    canvas.endGesture();
    const GraphView moved = canvas.view();
    while (engine.isRunning() && engine.stepCount() < 5000) {
        engine.step();
    }
    EXPECT_EQ(canvas.view().scale, moved.scale);
    EXPECT_EQ(canvas.view().offset, moved.offset);
    // A later graph keeps the learner's view too.
    engine.setData(graphCanvasStar(3));
    engine.step();
    EXPECT_EQ(canvas.view().offset, moved.offset);
}

// A settled single node "a" at (60, 0) on a shown 400 x 300 canvas, for touch input.
struct GraphCanvasTouch {
    ForceGraphEngine engine { graphCanvasPlaces({ 60 }) };
    GraphCanvas canvas { &engine };
    QPointingDevice* device = QTest::createTouchDevice();
    std::vector<std::optional<GraphNode>> taps;

    GraphCanvasTouch()
    {
        canvas.resize(400, 300);
        engine.setData(GraphData { { graphCanvasNode("a") }, {} });
        while (engine.isRunning()) {
            engine.step();
        }
        canvas.setOnNodeTap([this](const std::optional<GraphNode>& node) { taps.push_back(node); });
        canvas.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    }
    QPoint nodeCentre() const { return (canvas.view().offset + engine.positionAt(0) * canvas.view().scale).toPoint(); }
};

TEST(GraphCanvasTest, TouchPinchZoomsAboutItsFocalPointWithinTheScaleLimits)
{
    GraphCanvasTouch touch;
    const GraphView start = touch.canvas.view();
    // Two fingers 200 apart around (200, 150), spread to 300 apart: the scale grows by half and
    // the graph point under the middle stays there.
    QTest::touchEvent(&touch.canvas, touch.device).press(0, QPoint(100, 150)).press(1, QPoint(300, 150));
    QTest::touchEvent(&touch.canvas, touch.device).move(0, QPoint(50, 150)).move(1, QPoint(350, 150));
    EXPECT_NEAR(touch.canvas.view().scale, start.scale * 1.5, 1e-9);
    const QPointF under = start.toGraph(QPointF(200, 150));
    const QPointF now = touch.canvas.view().toGraph(QPointF(200, 150));
    EXPECT_NEAR(now.x(), under.x(), 1e-9);
    EXPECT_NEAR(now.y(), under.y(), 1e-9);
    // Both fingers move right by 40 at the same spread: the picture follows them.
    QTest::touchEvent(&touch.canvas, touch.device).move(0, QPoint(90, 150)).move(1, QPoint(390, 150));
    const QPointF followed = touch.canvas.view().toGraph(QPointF(240, 150));
    EXPECT_NEAR(followed.x(), under.x(), 1e-9);
    // Far apart, then close together: the scale stops at its limits.
    QTest::touchEvent(&touch.canvas, touch.device).move(0, QPoint(0, 150)).move(1, QPoint(399, 0));
    QTest::touchEvent(&touch.canvas, touch.device).move(0, QPoint(-2000, 150)).move(1, QPoint(2000, 150));
    EXPECT_DOUBLE_EQ(touch.canvas.view().scale, GraphCanvasMath::kZoomMaxScale);
    QTest::touchEvent(&touch.canvas, touch.device).move(0, QPoint(199, 150)).move(1, QPoint(201, 150));
    EXPECT_DOUBLE_EQ(touch.canvas.view().scale, GraphCanvasMath::kZoomMinScale);
    QTest::touchEvent(&touch.canvas, touch.device).release(0, QPoint(199, 150)).release(1, QPoint(201, 150));
    EXPECT_TRUE(touch.taps.empty());
}

TEST(GraphCanvasTest, AOneFingerTouchTapsANodeAndAPinchOnANodeDoesNot)
{
    GraphCanvasTouch touch;
    const QPoint node = touch.nodeCentre();
    QTest::touchEvent(&touch.canvas, touch.device).press(0, node);
    QTest::touchEvent(&touch.canvas, touch.device).move(0, node + QPoint(3, 0));
    QTest::touchEvent(&touch.canvas, touch.device).release(0, node + QPoint(3, 0));
    ASSERT_EQ(touch.taps.size(), 1u);
    EXPECT_EQ(touch.taps[0]->id, t("a"));

    // Two fingers on the node, spread a little and lifted: a zoom, not a tap.
    QTest::touchEvent(&touch.canvas, touch.device).press(0, node - QPoint(2, 0)).press(1, node + QPoint(2, 0));
    QTest::touchEvent(&touch.canvas, touch.device).move(0, node - QPoint(3, 0)).move(1, node + QPoint(3, 0));
    QTest::touchEvent(&touch.canvas, touch.device).release(0, node - QPoint(3, 0)).release(1, node + QPoint(3, 0));
    EXPECT_EQ(touch.taps.size(), 1u);

    // A drag of one finger pans the view by its path.
    const QPointF before = touch.canvas.view().offset;
    QTest::touchEvent(&touch.canvas, touch.device).press(0, QPoint(20, 20));
    QTest::touchEvent(&touch.canvas, touch.device).move(0, QPoint(50, 60));
    QTest::touchEvent(&touch.canvas, touch.device).release(0, QPoint(50, 60));
    EXPECT_EQ(touch.canvas.view().offset, before + QPointF(30, 40));
}

TEST(GraphCanvasPaintTest, TheTickStopsOnceTheLayoutSettles)
{
    ForceGraphEngine engine(graphCanvasPlaces({ 60 }));
    GraphCanvas canvas(&engine);
    canvas.resize(200, 200);
    engine.setData(GraphData { { graphCanvasNode("a") }, {} });
    ASSERT_TRUE(canvas.isTicking());
    // A tick steps the layout; the rest of its steps need not wait for a frame each.
    ASSERT_TRUE(waitUntil([&] { return engine.stepCount() > 0; }));
    while (engine.isRunning()) {
        engine.step();
    }
    ASSERT_TRUE(waitUntil([&] { return !canvas.isTicking(); }));
}

} // namespace
} // namespace kestrine::test
