#pragma once

#include "features/vocabulary/domain/graph_models.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kestrine {

// Lays a word graph out in the plane by a small force simulation: every pair of nodes repels,
// every edge pulls its ends towards a rest length, every node is drawn weakly to the origin, and
// velocities are damped until the summed squared speed falls below a threshold. It holds the graph
// and the positions and draws nothing; `changed` is its listeners' signal, emitted after `setData`
// and after every step that does work. UI thread only.
class ForceGraphEngine final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ForceGraphEngine)

public:
    // Uniform reals in [0, 1): the start points of new nodes. Tests inject a fixed sequence.
    using RandomSource = std::function<double()>;

    static constexpr double kRepulsion = 11000;
    static constexpr double kSpringLength = 140;
    static constexpr double kSpringStrength = 0.035;
    static constexpr double kCentering = 0.01;
    static constexpr double kDamping = 0.85;
    static constexpr double kSettledEnergy = 0.6;
    static constexpr double kStartRadiusMin = 60;
    static constexpr double kStartRadiusSpan = 220;
    // With this damping a step overshoots a node whose stiffness (how fast its force grows as it
    // moves) passes about 4.35: a head word with some 130 neighbours, or two nodes closer than 22
    // units, swing further on every step until the positions are no longer numbers. Such a node's
    // step is divided by its stiffness over this bound, which leaves the places where forces balance
    // as they are; a node below the bound moves exactly as the forces say.
    static constexpr double kStableStiffness = 4;
    // Whatever the forces, no node moves farther than this in one step.
    static constexpr double kMaxSpeed = 120;
    // A graph with many links keeps a little motion above the settled energy for long. From four
    // seconds of frames on, the velocities are cooled linearly to zero over two more seconds, so the
    // stop rule fires by the last step of that span at the latest; graphs of the size of one word's
    // neighbourhood settle before the cooling starts.
    static constexpr int kCoolingAfterSteps = 240;
    static constexpr int kCoolingSteps = 120;
    static constexpr int kMaxSteps = kCoolingAfterSteps + kCoolingSteps;

    // Without a source, an unseeded generator of the engine's own.
    explicit ForceGraphEngine(RandomSource random = {}, QObject* parent = nullptr);

    // Replaces the graph: the first node of an id wins, each new node starts at a random point 60
    // to 280 units from the origin, edges of a repeated id are dropped and their ends resolved to
    // node ids by lower-cased word. Starts the simulation and notifies once.
    void setData(const GraphData& data);
    // One tick; nothing (and no notification) without nodes or once settled. A tick whose speeds are
    // not finite numbers stops the simulation.
    void step();

    bool hasData() const { return !_nodes.isEmpty(); }
    bool isRunning() const { return _running; }
    // Steps taken since the last setData.
    int stepCount() const { return _steps; }

    // The nodes, one per id, in the order they first came.
    const QList<GraphNode>& nodes() const { return _nodes; }
    // The edges, one per id, ends resolved to node ids where a node was found.
    const QList<GraphEdge>& edges() const { return _edges; }
    // Lower-cased word → node id.
    const QHash<QString, QString>& wordIndex() const { return _wordIndex; }
    // The node's index in `nodes()`, or -1.
    int indexOf(const QString& id) const { return _index.value(id, -1); }
    QPointF positionAt(int index) const;
    // The position under a node id, else under the node that `wordIndex` gives for the key as it
    // is (not lower-cased), else none.
    std::optional<QPointF> resolvePosition(const QString& key) const;

signals:
    // After setData (following `replaced`) and after every step that does work.
    void changed();
    // At setData, before `changed`: the nodes and edges are new.
    void replaced();

private:
    struct Vec {
        double x = 0;
        double y = 0;
    };
    int resolveIndex(const QString& key) const;
    Vec randomAround();

    RandomSource _random;
    QList<GraphNode> _nodes;
    QList<GraphEdge> _edges;
    QHash<QString, int> _index;
    QHash<QString, QString> _wordIndex;
    std::vector<Vec> _positions;
    std::vector<Vec> _velocities;
    // Per step: the velocities before the forces were added, and each node's stiffness.
    std::vector<Vec> _startVelocities;
    std::vector<double> _stiffness;
    // The resolved node indices of each edge's ends (-1 when an end names no node).
    std::vector<std::pair<int, int>> _edgeEnds;
    bool _running = false;
    int _steps = 0;
};

} // namespace kestrine
