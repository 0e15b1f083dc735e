/*
 * Holds the relation table and the geometry that the canvas uses, with no state beyond that table.
 * Colours and labels come from a lookup by relation key with a fallback. The view functions all
 * rest on one mapping, canvas = graph × scale + offset: `fit` and `zoom` produce it and `hitTest`
 * inverts it. Node radii feed both the fitted bounds and the hit areas, so a change of radius
 * shifts both.
 */
#include "features/vocabulary/presentation/graph/graph_canvas_math.h"

#include "features/vocabulary/presentation/graph/force_graph_engine.h"
#include "features/vocabulary/presentation/vocabulary_style.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrine {

const std::vector<GraphRelation>& graphRelations()
{
    // Built on first use and kept until the program ends, so the pointers that the lookup below
    // returns stay valid.
    static const std::vector<GraphRelation> relations {
        { "synonym", VocabularyStyle::kGraphSynonym, "近义" },
        { "antonym", VocabularyStyle::kGraphAntonym, "反义" },
        { "root", VocabularyStyle::kGraphRoot, "词根" },
        { "derivative", VocabularyStyle::kGraphDerivative, "派生" },
        { "collocation", VocabularyStyle::kGraphCollocation, "搭配" },
        { "theme", VocabularyStyle::kGraphTheme, "主题" },
    };
    return relations;
}

namespace {

const GraphRelation* graphCanvasRelationOf(const QString& key)
{
    for (const GraphRelation& relation : graphRelations()) {
        if (key == QLatin1String(relation.key)) {
            return &relation;
        }
    }
    return nullptr;
}

} // namespace

QColor relationColor(const QString& relation)
{
    const GraphRelation* found = graphCanvasRelationOf(relation);
    return QColor::fromRgba(found ? found->color : VocabularyStyle::kGraphOtherRelation);
}

QString relationLabel(const QString& relation)
{
    const GraphRelation* found = graphCanvasRelationOf(relation);
    return QString::fromUtf8(found ? found->label : "相关");
}

double GraphCanvasMath::nodeRadius(const GraphNode& node)
{
    if (node.isMain()) {
        return kMainRadius;
    }
    // Clamping keeps odd difficulties in range: 0 counts as 1 and gives 22, while 6 or more gives
    // 34.5, still smaller than the head word.
    const qint64 level = std::clamp<qint64>(node.difficulty.value_or(3), 1, 6);
    return 22 + double(level - 1) * 2.5;
}

QPointF GraphCanvasMath::positionOf(const ForceGraphEngine& engine, const QString& key)
{
    return engine.resolvePosition(key).value_or(QPointF());
}

std::optional<GraphView> GraphCanvasMath::fit(const ForceGraphEngine& engine, const QSizeF& size)
{
    if (!engine.hasData() || size.width() <= 0 || size.height() <= 0) {
        return std::nullopt;
    }
    // Starting from inverted infinities lets the first node set all four bounds.
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    for (int i = 0; i < engine.nodes().size(); ++i) {
        const QPointF p = engine.positionAt(i);
        const double r = nodeRadius(engine.nodes()[i]);
        left = std::min(left, p.x() - r);
        top = std::min(top, p.y() - r);
        right = std::max(right, p.x() + r);
        bottom = std::max(bottom, p.y() + r);
    }
    // A layout that is no longer made of numbers has nothing to fit.
    if (!std::isfinite(right - left) || !std::isfinite(bottom - top)) {
        return std::nullopt;
    }
    const double cx = (left + right) / 2;
    const double cy = (top + bottom) / 2;
    // The tighter direction decides. A lone head word at the origin spans 76, or 156 with the
    // margin; in 800 × 600 that would allow a scale of 3.85, which is cut to 1.5, and the offset
    // becomes (400, 300).
    const double s
        = std::clamp(std::min(size.width() / (right - left + kFitMargin), size.height() / (bottom - top + kFitMargin)),
            kFitMinScale, kFitMaxScale);
    return GraphView { s, QPointF(size.width() / 2 - cx * s, size.height() / 2 - cy * s) };
}

GraphView GraphCanvasMath::zoom(const GraphView& base, const QPointF& anchor, const QPointF& focal, double factor)
{
    const double s = std::clamp(base.scale * factor, kZoomMinScale, kZoomMaxScale);
    // The offset uses the clamped scale, so the anchor holds at the limits too. From scale 1 and
    // offset 0, with anchor (100, 100), focal point (110, 100) and factor 2, the offset is (-90,
    // -100), which puts graph point (100, 100) at (110, 100).
    return GraphView { s, anchor - (anchor - base.offset) * (s / base.scale) + (focal - anchor) };
}

int GraphCanvasMath::hitTest(const ForceGraphEngine& engine, const GraphView& view, const QPointF& canvasPoint)
{
    const QPointF q = view.toGraph(canvasPoint);
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < engine.nodes().size(); ++i) {
        const QPointF d = engine.positionAt(i) - q;
        const double distance = std::hypot(d.x(), d.y());
        // Distances are in graph units, so the slop of 4 covers 8 canvas pixels at scale 2.
        if (distance <= nodeRadius(engine.nodes()[i]) + kHitSlop && distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace kestrine
