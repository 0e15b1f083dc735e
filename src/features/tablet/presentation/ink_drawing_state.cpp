/*
 * Keeps the strokes being edited, their point count, and the undo and redo stacks. A snapshot
 * copies the list of shared pointers, not the points, so it is cheap but sees changes made to a
 * stroke it contains. Callers therefore take pushUndo() first, then beginStroke() or erase(), and
 * use extend() only on the stroke just begun.
 */
#include "features/tablet/presentation/ink_drawing_state.h"

#include <cmath>

namespace kestrine {

void InkDrawingState::reset(const InkDrawing& drawing)
{
    _strokes.clear();
    for (const InkStroke& stroke : drawing.strokes) {
        _strokes.push_back(std::make_shared<InkStroke>(stroke));
    }
    _undo.clear();
    _redo.clear();
    recount();
}

// Copies the stroke values, so later edits do not reach the returned drawing.
InkDrawing InkDrawingState::drawing() const
{
    InkDrawing result;
    result.strokes.reserve(_strokes.size());
    for (const auto& stroke : _strokes) {
        result.strokes.push_back(*stroke);
    }
    return result;
}

void InkDrawingState::pushUndo()
{
    _undo.push_back(_strokes);
    // The 51st snapshot pushes out the oldest.
    if (_undo.size() > size_t(kMaxUndo)) {
        _undo.erase(_undo.begin());
    }
    _redo.clear();
}

void InkDrawingState::beginStroke(const InkPoint& point, qint64 color, double width)
{
    auto stroke = std::make_shared<InkStroke>();
    stroke->color = color;
    stroke->width = width;
    stroke->points.push_back(point);
    _strokes.push_back(std::move(stroke));
    ++_pointCount;
}

bool InkDrawingState::extend(const InkPoint& point)
{
    if (_strokes.empty() || isFull()) {
        return false;
    }
    InkStroke& stroke = *_strokes.back();
    const InkPoint& last = stroke.points.back();
    // The distance is measured from the last kept point, so slow movement adds up: from (0.5,
    // 0.5), a step to (0.5004, 0.5004) gives 0.0008 and is dropped, while (0.5006, 0.5006) gives
    // 0.0012 and is kept.
    if (std::abs(point.x - last.x) + std::abs(point.y - last.y) < kMoveThreshold) {
        return false;
    }
    stroke.points.push_back(point);
    ++_pointCount;
    return true;
}

bool InkDrawingState::erase(const InkPoint& point)
{
    const auto near = [&point](const std::shared_ptr<InkStroke>& stroke) {
        for (const InkPoint& q : stroke->points) {
            const double dx = q.x - point.x;
            const double dy = q.y - point.y;
            // The reach is about 0.0245: offsets of 0.02 and 0.01 give 0.0005 and hit. Only
            // sampled points count, not the line between them.
            if (dx * dx + dy * dy < kEraseDistanceSquared) {
                return true;
            }
        }
        return false;
    };
    const auto before = _strokes.size();
    // Drops only this list's pointers; snapshots still hold the strokes, so undo() can bring them
    // back.
    std::erase_if(_strokes, near);
    if (_strokes.size() == before) {
        return false;
    }
    recount();
    return true;
}

bool InkDrawingState::undo()
{
    if (_undo.empty()) {
        return false;
    }
    // Each undo or redo moves one entry between the stacks, so their total stays within the limit
    // without a check here.
    _redo.push_back(_strokes);
    _strokes = std::move(_undo.back());
    _undo.pop_back();
    recount();
    return true;
}

bool InkDrawingState::redo()
{
    if (_redo.empty()) {
        return false;
    }
    _undo.push_back(_strokes);
    _strokes = std::move(_redo.back());
    _redo.pop_back();
    recount();
    return true;
}

// Needed whenever whole strokes come or go, since isFull() relies on the count; beginStroke() and
// extend() just add one.
void InkDrawingState::recount()
{
    _pointCount = 0;
    for (const auto& stroke : _strokes) {
        _pointCount += qint64(stroke->points.size());
    }
}

} // namespace kestrine
