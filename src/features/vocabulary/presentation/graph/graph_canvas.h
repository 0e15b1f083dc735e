#pragma once

#include "features/vocabulary/domain/graph_models.h"
#include "features/vocabulary/presentation/graph/graph_canvas_math.h"

#include <QHash>
#include <QPointer>
#include <QStaticText>
#include <QTimer>
#include <QTouchEvent>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestrine {

class ForceGraphEngine;

// The drawing surface of the word graph: steps the engine once per frame while it runs (and not
// while a gesture holds the picture still), keeps the first graph fitted into view until it settles
// or the learner moves the view, and lets the learner drag to pan, zoom with the wheel or a pinch
// (of a touchpad or of two fingers on a touch screen), and tap nodes. An idle canvas has no timer
// running: the tick stops when the engine settles and starts again when the engine gets new data.
class GraphCanvas final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GraphCanvas)

public:
    using NodeTap = std::function<void(const std::optional<GraphNode>&)>;

    // The engine outlives the canvas (the page owns both).
    explicit GraphCanvas(ForceGraphEngine* engine, QWidget* parent = nullptr);

    void setSelectedId(const std::optional<QString>& id);
    void setOnNodeTap(NodeTap onNodeTap) { _onNodeTap = std::move(onNodeTap); }

    const GraphView& view() const { return _view; }
    bool isTicking() const { return _ticker.isActive(); }

    // The gesture steps, in canvas coordinates: mouse and touch events and tests go through these.
    void beginGesture(const QPointF& focal);
    void updateGesture(const QPointF& focal, double factor);
    void endGesture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void onTouch(QTouchEvent* event);
    void onTick();
    void onEngineChanged();
    void onEngineReplaced();
    void drawEdgeLabel(QPainter& painter, const QString& relation, const QPointF& a, const QPointF& b);
    void drawNodeLabel(QPainter& painter, int index, const QPointF& center, double radius);

    QPointer<ForceGraphEngine> _engine;
    std::optional<QString> _selectedId;
    NodeTap _onNodeTap;
    GraphView _view;
    bool _autoFit = true;
    bool _pressedOnNode = false;
    bool _interacting = false;
    double _moveDistance = 0;
    QPointF _lastFocal;
    QPointF _anchor;
    GraphView _base;
    // The touch gesture: how many fingers are down and their spread about the focal point when
    // that count began, and whether more than one finger took part (a pinch is never a tap).
    qsizetype _touchCount = 0;
    double _touchSpread = 0;
    bool _touchPinched = false;
    QTimer _ticker;
    // Laid-out labels, by node index (cleared with new data) and by relation.
    QHash<int, QStaticText> _nodeLabels;
    QHash<QString, QStaticText> _edgeLabels;
};

} // namespace kestrine
