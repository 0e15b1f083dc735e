#pragma once

#include "features/vocabulary/domain/graph_models.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

class ForceGraphEngine;

// A relation key with its colour and label; the legend lists them in this order.
struct GraphRelation {
    const char* key;
    QRgb color;
    const char* label;
};
const std::vector<GraphRelation>& graphRelations();
// The colour and label of a relation key; any key not in the table gets the grey and "相关".
QColor relationColor(const QString& relation);
QString relationLabel(const QString& relation);

// How the canvas shows graph space: a canvas point p shows the graph point (p - offset) / scale.
struct GraphView {
    double scale = 1;
    QPointF offset;

    QPointF toGraph(const QPointF& canvasPoint) const { return (canvasPoint - offset) / scale; }
};

// The maths of the canvas, apart from any widget so it can be checked in tables.
struct GraphCanvasMath final {
    GraphCanvasMath() = delete;

    static constexpr double kMainRadius = 38;
    static constexpr double kFitMargin = 80;
    static constexpr double kFitMinScale = 0.3;
    static constexpr double kFitMaxScale = 1.5;
    static constexpr double kZoomMinScale = 0.3;
    static constexpr double kZoomMaxScale = 3.5;
    static constexpr double kHitSlop = 4;
    // Less movement than this between press and release is a tap, in canvas pixels.
    static constexpr double kTapDistance = 8;
    // Relation labels are drawn from this scale up.
    static constexpr double kEdgeLabelScale = 0.7;

    static bool drawsEdgeLabels(double scale) { return scale >= kEdgeLabelScale; }
    // 38 for the head word; else 22 + (difficulty clamped to 1..6, absent 3, − 1) × 2.5.
    static double nodeRadius(const GraphNode& node);
    // The engine's position under a key, else that of the node `wordIndex` gives for it, else the origin.
    static QPointF positionOf(const ForceGraphEngine& engine, const QString& key);
    // The view that fits every node's square plus 80 units into the size; none without nodes,
    // without a size or when a position is no number.
    static std::optional<GraphView> fit(const ForceGraphEngine& engine, const QSizeF& size);
    // A pinch from `base` (begun at `anchor`) with the gesture scale `factor`, focal point now at
    // `focal`: the graph point under the anchor moves under the focal point.
    static GraphView zoom(const GraphView& base, const QPointF& anchor, const QPointF& focal, double factor);
    // The index of the node nearest to the canvas point among those within radius + 4 (the first
    // of equally near ones), or -1.
    static int hitTest(const ForceGraphEngine& engine, const GraphView& view, const QPointF& canvasPoint);
};

} // namespace kestrine
