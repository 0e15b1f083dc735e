#include "features/vocabulary/presentation/graph/force_graph_engine.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace kestrine {

namespace {

ForceGraphEngine::RandomSource forceGraphDefaultRandom()
{
    auto generator = std::make_shared<std::mt19937_64>(std::random_device {}());
    return [generator]() { return std::uniform_real_distribution<double>(0.0, 1.0)(*generator); };
}

} // namespace

ForceGraphEngine::ForceGraphEngine(RandomSource random, QObject* parent)
    : QObject(parent)
    , _random(random ? std::move(random) : forceGraphDefaultRandom())
{
}

ForceGraphEngine::Vec ForceGraphEngine::randomAround()
{
    const double a = _random();
    const double b = _random();
    const double angle = a * 2 * std::numbers::pi;
    const double radius = b * kStartRadiusSpan + kStartRadiusMin;
    return { std::cos(angle) * radius, std::sin(angle) * radius };
}

void ForceGraphEngine::setData(const GraphData& data)
{
    _nodes.clear();
    _edges.clear();
    _index.clear();
    _wordIndex.clear();
    _positions.clear();
    _velocities.clear();
    _edgeEnds.clear();

    for (const GraphNode& node : data.nodes) {
        if (_index.contains(node.id)) {
            continue;
        }
        _index.insert(node.id, int(_nodes.size()));
        _nodes.append(node);
        _positions.push_back(randomAround());
        _velocities.push_back(Vec {});
        _wordIndex.insert(node.word.toLower(), node.id);
    }

    QSet<QString> edgeIds;
    for (const GraphEdge& edge : data.edges) {
        if (edgeIds.contains(edge.id)) {
            continue;
        }
        edgeIds.insert(edge.id);
        GraphEdge resolved = edge;
        resolved.source = _wordIndex.value(edge.source.toLower(), edge.source);
        resolved.target = _wordIndex.value(edge.target.toLower(), edge.target);
        _edgeEnds.emplace_back(resolveIndex(resolved.source), resolveIndex(resolved.target));
        _edges.append(std::move(resolved));
    }

    _running = true;
    _steps = 0;
    emit replaced();
    emit changed();
}

int ForceGraphEngine::resolveIndex(const QString& key) const
{
    const int direct = _index.value(key, -1);
    if (direct >= 0) {
        return direct;
    }
    const auto word = _wordIndex.constFind(key);
    return word == _wordIndex.constEnd() ? -1 : _index.value(*word, -1);
}

QPointF ForceGraphEngine::positionAt(int index) const
{
    const Vec& p = _positions.at(size_t(index));
    return { p.x, p.y };
}

std::optional<QPointF> ForceGraphEngine::resolvePosition(const QString& key) const
{
    const int index = resolveIndex(key);
    if (index < 0) {
        return std::nullopt;
    }
    return positionAt(index);
}

void ForceGraphEngine::step()
{
    if (_nodes.isEmpty() || !_running) {
        return;
    }
    const size_t count = _positions.size();
    _startVelocities = _velocities;
    _stiffness.assign(count, 0.0);

    // Every force of a tick reads the positions from its start; only the last phase moves them.
    // What node i gets from the pairs after it is summed apart and added once: written into the
    // vectors pair by pair, it would be stored and loaded again for every pair, since a write to
    // the other node's entry might, for all the compiler knows, be the same memory.
    for (size_t i = 0; i < count; ++i) {
        const Vec pi = _positions[i];
        Vec pushOnI { 0, 0 };
        double stiffnessOfI = 0;
        for (size_t j = i + 1; j < count; ++j) {
            double dx = pi.x - _positions[j].x;
            double dy = pi.y - _positions[j].y;
            double dist = std::sqrt(dx * dx + dy * dy);
            // Nodes on one spot are pushed apart along the diagonal.
            if (dist < 1) {
                dx = 1;
                dy = 1;
                dist = 1.414;
            }
            // The push, kRepulsion / dist², along the unit vector (dx, dy) / dist: one division
            // per pair, as this loop runs for every pair on every frame.
            const double inverse = 1.0 / dist;
            const double perDistance = kRepulsion * inverse * inverse * inverse;
            pushOnI.x += dx * perDistance;
            pushOnI.y += dy * perDistance;
            _velocities[j].x -= dx * perDistance;
            _velocities[j].y -= dy * perDistance;
            // How fast the push grows as the two close in, counted for both (a bound on what the
            // pair adds to each one's stiffness): 4 kRepulsion / dist³.
            const double stiffness = 4 * perDistance;
            stiffnessOfI += stiffness;
            _stiffness[j] += stiffness;
        }
        _velocities[i].x += pushOnI.x;
        _velocities[i].y += pushOnI.y;
        _stiffness[i] += stiffnessOfI;
    }

    for (const auto& [source, target] : _edgeEnds) {
        if (source < 0 || target < 0) {
            continue;
        }
        const Vec a = _positions[size_t(source)];
        const Vec b = _positions[size_t(target)];
        double dx = b.x - a.x;
        double dy = b.y - a.y;
        double dist = std::sqrt(dx * dx + dy * dy);
        if (dist < 1) {
            dx = 1;
            dy = 0;
            dist = 1;
        }
        const double force = (dist - kSpringLength) * kSpringStrength;
        const double ux = dx / dist;
        const double uy = dy / dist;
        _velocities[size_t(source)].x += ux * force;
        _velocities[size_t(source)].y += uy * force;
        _velocities[size_t(target)].x -= ux * force;
        _velocities[size_t(target)].y -= uy * force;
        if (source != target) {
            _stiffness[size_t(source)] += 2 * kSpringStrength;
            _stiffness[size_t(target)] += 2 * kSpringStrength;
        }
    }

    ++_steps;
    // 1 until the cooling starts, then down to 0 on the last step of the cooling span.
    const double cooling
        = _steps <= kCoolingAfterSteps ? 1.0 : std::max(0.0, double(kMaxSteps - _steps) / double(kCoolingSteps));
    const double damping = kDamping * cooling;
    double energy = 0;
    for (size_t k = 0; k < count; ++k) {
        Vec& p = _positions[k];
        Vec& v = _velocities[k];
        const double mass = _stiffness[k] / kStableStiffness;
        if (mass > 1) {
            // The forces of this tick, and the pull to the origin, move a stiff node less.
            const Vec& before = _startVelocities[k];
            v = { (before.x + (v.x - before.x - p.x * kCentering) / mass) * damping,
                (before.y + (v.y - before.y - p.y * kCentering) / mass) * damping };
        } else {
            v = { (v.x - p.x * kCentering) * damping, (v.y - p.y * kCentering) * damping };
        }
        const double speed = std::sqrt(v.x * v.x + v.y * v.y);
        if (speed > kMaxSpeed) {
            v = { v.x * kMaxSpeed / speed, v.y * kMaxSpeed / speed };
        }
        p = { p.x + v.x, p.y + v.y };
        energy += v.x * v.x + v.y * v.y;
    }
    if (!std::isfinite(energy) || energy < kSettledEnergy) {
        _running = false;
    }
    emit changed();
}

} // namespace kestrine
