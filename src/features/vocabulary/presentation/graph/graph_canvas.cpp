/*
 * Shows the engine's graph through `_view` and turns input into changes of that view. Data runs in
 * a loop: the timer steps the engine, the engine answers with `changed`, and that schedules a
 * repaint which reads the new positions. Mouse drags, touches and touchpad pinches share the
 * begin, update and end gesture calls, while the wheel changes the view directly. `_interacting`
 * links the two sides, since ticks do not step the engine while it is set. `_autoFit` is given up
 * for good at the first gesture or wheel turn.
 */
#include "features/vocabulary/presentation/graph/graph_canvas.h"

#include "features/vocabulary/presentation/graph/force_graph_engine.h"
#include "features/vocabulary/presentation/vocabulary_style.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace kestrine {

namespace {

constexpr int kGraphCanvasFrameMs = 16;
constexpr int kGraphEdgeAlpha = 140;
constexpr double kGraphEdgeWidth = 1.6;
constexpr double kGraphEdgeLabelSize = 11;
constexpr int kGraphSelectionAlpha = 89;
// One notch of the wheel (120) zooms by about 20 %.
constexpr double kGraphWheelStep = 1.0015;

QFont graphCanvasFont(double pixelSize, QFont::Weight weight)
{
    QFont font;
    // Qt rejects a pixel size of zero or less, so a very small radius still gives a size of 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(weight);
    return font;
}

// Lays a text out once so that repaints can reuse it. A width of 0 leaves the text unwrapped. The
// painter must later carry the same font as the one given here, or Qt lays the text out again when
// drawing.
QStaticText graphCanvasStaticText(const QString& text, const QFont& font, double width)
{
    QStaticText label(text);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    label.setTextOption(option);
    if (width > 0) {
        label.setTextWidth(width);
    }
    label.prepare(QTransform(), font);
    return label;
}

} // namespace

GraphCanvas::GraphCanvas(ForceGraphEngine* engine, QWidget* parent)
    : QWidget(parent)
    , _engine(engine)
{
    // Qt does not clear the background with this attribute, so `paintEvent` has to fill the whole
    // rectangle before it can return.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    _ticker.setTimerType(Qt::PreciseTimer);
    _ticker.setInterval(kGraphCanvasFrameMs);
    connect(&_ticker, &QTimer::timeout, this, &GraphCanvas::onTick);
    connect(engine, &ForceGraphEngine::changed, this, &GraphCanvas::onEngineChanged);
    connect(engine, &ForceGraphEngine::replaced, this, &GraphCanvas::onEngineReplaced);
    // An engine that was given its data before this canvas existed has already emitted `replaced`,
    // so the timer must be started here.
    if (engine->isRunning()) {
        _ticker.start();
    }
}

void GraphCanvas::setSelectedId(const std::optional<QString>& id)
{
    if (_selectedId != id) {
        _selectedId = id;
        update();
    }
}

void GraphCanvas::onTick()
{
    if (!_engine || !_engine->isRunning()) {
        // Settled: nothing moves until the engine gets new data.
        _ticker.stop();
        return;
    }
    // The timer keeps running during a gesture, so the layout resumes on the first tick after
    // release without a restart.
    if (!_interacting) {
        _engine->step();
    }
}

void GraphCanvas::onEngineReplaced()
{
    // The labels are keyed by node index, and an index may stand for another word in the new
    // graph. Relation labels depend on the relation alone and stay valid.
    _nodeLabels.clear();
    if (!_ticker.isActive()) {
        _ticker.start();
    }
}

void GraphCanvas::onEngineChanged()
{
    // The view follows the first graph as it spreads out, so no node leaves it while it settles; it
    // stays put once the layout has settled or the learner has moved it.
    if (_autoFit && _engine && _engine->hasData()) {
        if (const std::optional<GraphView> fitted = GraphCanvasMath::fit(*_engine, QSizeF(size()))) {
            _view = *fitted;
            // Reached only when a fit was found: while the canvas has no size yet, auto-fit stays
            // on and the next change tries again.
            _autoFit = _engine->isRunning();
        }
    }
    update();
}

void GraphCanvas::beginGesture(const QPointF& focal)
{
    _autoFit = false;
    // `_anchor` and `_base` stay fixed as the reference for scaling, while `_lastFocal` moves on
    // with every update.
    _lastFocal = _anchor = focal;
    _base = _view;
    _moveDistance = 0;
    _pressedOnNode = _engine && GraphCanvasMath::hitTest(*_engine, _view, focal) >= 0;
    _interacting = true;
}

void GraphCanvas::updateGesture(const QPointF& focal, double factor)
{
    // A factor other than 1 is the total since the gesture's reference, so the view is computed
    // afresh from `_base` and rounding does not pile up. A factor of exactly 1 is a pan, which
    // adds just the latest movement to the current view.
    if (factor != 1.0) {
        _view = GraphCanvasMath::zoom(_base, _anchor, focal, factor);
    } else {
        _view.offset += focal - _lastFocal;
    }
    const QPointF moved = focal - _lastFocal;
    // This sums the path, not the distance from the start: 5 pixels out and 5 back make 10, which
    // is too much for a tap.
    _moveDistance += std::hypot(moved.x(), moved.y());
    _lastFocal = focal;
    update();
}

void GraphCanvas::endGesture()
{
    if (_pressedOnNode && _moveDistance < GraphCanvasMath::kTapDistance && _onNodeTap && _engine) {
        // The node is looked up again where the pointer was last seen, so a short slide off its
        // edge reports no node. The callback receives a copy, which stays valid even if it
        // replaces the engine's graph.
        const int hit = GraphCanvasMath::hitTest(*_engine, _view, _lastFocal);
        _onNodeTap(hit >= 0 ? std::optional<GraphNode>(_engine->nodes()[hit]) : std::nullopt);
    }
    _pressedOnNode = false;
    _interacting = false;
}

void GraphCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        beginGesture(event->position());
    }
}

void GraphCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (_interacting && (event->buttons() & Qt::LeftButton)) {
        updateGesture(event->position(), 1.0);
    }
}

void GraphCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (_interacting && event->button() == Qt::LeftButton) {
        endGesture();
    }
}

void GraphCanvas::wheelEvent(QWheelEvent* event)
{
    _autoFit = false;
    const double factor = std::pow(kGraphWheelStep, event->angleDelta().y());
    // Anchor and focal point are the same, so the graph point under the cursor stays put. A notch
    // forward multiplies the scale by about 1.197 and a notch back divides it by the same, unless
    // a zoom limit cuts in.
    _view = GraphCanvasMath::zoom(_view, event->position(), event->position(), factor);
    update();
    event->accept();
}

bool GraphCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        const QPointF focal = gesture->position();
        if (gesture->gestureType() == Qt::BeginNativeGesture) {
            beginGesture(focal);
            _base = _view;
        } else if (gesture->gestureType() == Qt::ZoomNativeGesture && _interacting) {
            // The running factor of the pinch, relative to its start.
            const double factor = (_view.scale / _base.scale) * (1 + gesture->value());
            updateGesture(focal, factor);
        } else if (gesture->gestureType() == Qt::EndNativeGesture && _interacting) {
            // Clearing this first keeps the end of a touchpad gesture from counting as a tap.
            _pressedOnNode = false;
            endGesture();
        }
        return true;
    }
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        onTouch(static_cast<QTouchEvent*>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

void GraphCanvas::onTouch(QTouchEvent* event)
{
    // Accepting the touch brings the later updates here and stops Qt from also synthesizing mouse
    // events from it, which would run the gesture twice.
    event->accept();
    QList<QPointF> down;
    for (const QEventPoint& point : event->points()) {
        if (point.state() != QEventPoint::Released) {
            down.append(point.position());
        }
    }
    if (event->type() == QEvent::TouchCancel || down.isEmpty()) {
        if (_interacting) {
            if (_touchPinched || event->type() == QEvent::TouchCancel) {
                _pressedOnNode = false;
            }
            endGesture();
        }
        // With the count at zero, the next touch differs from it and so records its own spread
        // below.
        _touchCount = 0;
        return;
    }
    // The focal point is the fingers' centre, the spread their mean distance from it; the gesture
    // scale is the spread against the spread when this many fingers came down.
    QPointF focal;
    for (const QPointF& point : down) {
        focal += point;
    }
    // Two fingers at x = 0 and x = 100 have their centre at 50 and a spread of 50; moved to 150
    // apart they have a spread of 75, hence a factor of 1.5. A single finger has spread 0 and so
    // only pans.
    focal /= double(down.size());
    double spread = 0;
    for (const QPointF& point : down) {
        spread += std::hypot(point.x() - focal.x(), point.y() - focal.y());
    }
    spread /= double(down.size());

    if (!_interacting) {
        beginGesture(focal);
        _touchPinched = false;
    } else if (down.size() != _touchCount) {
        // A finger came or went: the gesture goes on from the view as it is, about the new centre.
        _anchor = _lastFocal = focal;
        _base = _view;
    } else {
        updateGesture(focal, _touchSpread > 0 ? spread / _touchSpread : 1.0);
        return;
    }
    if (down.size() != _touchCount) {
        _touchCount = down.size();
        _touchSpread = spread;
        _touchPinched = _touchPinched || down.size() > 1;
    }
}

void GraphCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(VocabularyStyle::kGraphBackground));
    if (!_engine) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    // Translating before scaling gives canvas = graph × scale + offset, the inverse of
    // `GraphView::toGraph`. Hit tests match the picture only while the two agree.
    painter.translate(_view.offset);
    painter.scale(_view.scale, _view.scale);

    // Edges come first so that the filled node circles cover the line ends.
    for (const GraphEdge& edge : _engine->edges()) {
        const QPointF a = GraphCanvasMath::positionOf(*_engine, edge.source);
        const QPointF b = GraphCanvasMath::positionOf(*_engine, edge.target);
        // An end that names no node comes back as the origin, so an edge with both ends unresolved
        // is skipped here.
        if (a == QPointF() && b == QPointF()) {
            continue;
        }
        QColor color = relationColor(edge.relation);
        color.setAlpha(kGraphEdgeAlpha);
        painter.setPen(QPen(color, kGraphEdgeWidth));
        painter.drawLine(a, b);
        if (GraphCanvasMath::drawsEdgeLabels(_view.scale)) {
            drawEdgeLabel(painter, edge.relation, a, b);
        }
    }

    const QColor mainColor = QColor::fromRgba(VocabularyStyle::kGraphMainNode);
    for (int i = 0; i < _engine->nodes().size(); ++i) {
        const GraphNode& node = _engine->nodes()[i];
        const QPointF center = _engine->positionAt(i);
        const double r = GraphCanvasMath::nodeRadius(node);
        const bool main = node.isMain();
        painter.setBrush(main ? mainColor : QColor(Qt::white));
        painter.setPen(QPen(main ? mainColor : relationColor(node.category.value_or(QString())), main ? 3 : 2));
        painter.drawEllipse(center, r, r);
        if (_selectedId && node.id == *_selectedId) {
            QColor ring = mainColor;
            ring.setAlpha(kGraphSelectionAlpha);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(ring, 2));
            painter.drawEllipse(center, r + 5, r + 5);
        }
        drawNodeLabel(painter, i, center, r);
    }
    painter.restore();
}

void GraphCanvas::drawEdgeLabel(QPainter& painter, const QString& relation, const QPointF& a, const QPointF& b)
{
    const QFont font = graphCanvasFont(kGraphEdgeLabelSize, QFont::DemiBold);
    auto label = _edgeLabels.find(relation);
    if (label == _edgeLabels.end()) {
        label = _edgeLabels.insert(relation, graphCanvasStaticText(relationLabel(relation), font, 0));
    }
    const QPointF mid = (a + b) / 2;
    const QSizeF textSize = label->size();
    QColor ground(Qt::white);
    ground.setAlphaF(0.85);
    painter.fillRect(QRectF(mid.x() - (textSize.width() + 8) / 2, mid.y() - (textSize.height() + 4) / 2,
                         textSize.width() + 8, textSize.height() + 4),
        ground);
    painter.setFont(font);
    painter.setPen(relationColor(relation));
    painter.drawStaticText(mid - QPointF(textSize.width() / 2, textSize.height() / 2), *label);
}

void GraphCanvas::drawNodeLabel(QPainter& painter, int index, const QPointF& center, double radius)
{
    const GraphNode& node = _engine->nodes()[index];
    const bool main = node.isMain();
    // Font and wrap width follow the radius: a node of difficulty 3 has radius 27, hence 14 pixel
    // text wrapped at 48.6 units, and the head word has 19 pixels and 68.4 units. Zooming does not
    // invalidate the cached label, because the painter scales it.
    const QFont font = graphCanvasFont(radius * 0.5, main ? QFont::Bold : QFont::Medium);
    auto label = _nodeLabels.find(index);
    if (label == _nodeLabels.end()) {
        label = _nodeLabels.insert(index, graphCanvasStaticText(node.word, font, radius * 1.8));
    }
    QColor color = main ? QColor(Qt::white) : QColor(Qt::black);
    if (!main) {
        color.setAlphaF(0.87);
    }
    painter.setFont(font);
    painter.setPen(color);
    const QSizeF textSize = label->size();
    painter.drawStaticText(center - QPointF(textSize.width() / 2, textSize.height() / 2), *label);
}

} // namespace kestrine
