#pragma once

#include "features/tablet/domain/tablet_models.h"

#include <memory>
#include <vector>

namespace kestrine {

// The strokes of an ink drawing as the editor changes them. Snapshots share the stroke values: a
// stroke is only extended while it is the one being drawn, after the snapshot that precedes it.
using InkStrokes = std::vector<std::shared_ptr<InkStroke>>;

// The drawing being edited with its undo and redo history. Pure logic: the editor decides which
// pointer events reach it.
class InkDrawingState final {
public:
    static constexpr int kMaxUndo = 50;
    // A move adds a point once |dx| + |dy| from the last kept point reaches this (canvas fractions).
    static constexpr double kMoveThreshold = 0.001;
    // The eraser takes a stroke with a sampled point closer than this (squared, canvas fractions).
    static constexpr double kEraseDistanceSquared = 0.0006;

    const InkStrokes& strokes() const { return _strokes; }
    qint64 pointCount() const { return _pointCount; }
    bool isFull() const { return _pointCount >= InkDrawing::kMaxPoints; }
    bool canUndo() const { return !_undo.empty(); }
    bool canRedo() const { return !_redo.empty(); }

    // Replaces the drawing and forgets the history (a drawing read from its file).
    void reset(const InkDrawing& drawing);
    InkDrawing drawing() const;

    // Records a snapshot for undo (at most 50 kept) and clears redo; the start of every pointer-down.
    void pushUndo();
    // Starts a stroke with its first point.
    void beginStroke(const InkPoint& point, qint64 color, double width);
    // Adds a point to the stroke begun last, when it moved far enough and the drawing is not full.
    bool extend(const InkPoint& point);
    // Removes every stroke with a sampled point near `point`; true when one went.
    bool erase(const InkPoint& point);
    bool undo();
    bool redo();

private:
    void recount();

    InkStrokes _strokes;
    std::vector<InkStrokes> _undo;
    std::vector<InkStrokes> _redo;
    qint64 _pointCount = 0;
};

} // namespace kestrine
