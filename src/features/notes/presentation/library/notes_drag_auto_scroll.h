#pragma once

#include "core/async/clock.h"

#include <QPoint>
#include <QPointer>

#include <chrono>
#include <memory>
#include <vector>

class QAbstractScrollArea;

namespace kestrine {

// Scrolls a phone list by itself while a drag is near its top or bottom edge: the closer to the
// edge, the faster. One object serves every drag of the page; its ticks run on the page's clock.
class NotesDragAutoScroll final {
public:
    static constexpr double kMargin = 48;
    static constexpr double kEdgeZone = 96;
    static constexpr double kMinimumFactor = 0.15;
    static constexpr double kMaximumStep = 16;
    static constexpr std::chrono::milliseconds kTick { 16 };

    explicit NotesDragAutoScroll(std::shared_ptr<Clock> clock);
    ~NotesDragAutoScroll();
    NotesDragAutoScroll(const NotesDragAutoScroll&) = delete;
    NotesDragAutoScroll& operator=(const NotesDragAutoScroll&) = delete;

    // The step per tick at `distance` from an edge (0 or less: on the edge or outside the list).
    static double speedAt(double distance);

    // Chooses the first list within the margin of the pointer (global coordinates), sets the
    // velocity and starts or stops the ticks. Lists that are hidden or cannot scroll are skipped.
    void update(QPoint globalPosition, const std::vector<QAbstractScrollArea*>& targets);
    // Ends the ticks and forgets the list; the velocity stays.
    void stop();

    bool isRunning() const { return _ticks.isActive(); }
    double velocity() const { return _velocity; }
    QAbstractScrollArea* target() const { return _target; }

private:
    void schedule();
    void tick();

    std::shared_ptr<Clock> _clock;
    ClockTimer _ticks { _clock, [this] { tick(); } };
    double _velocity = 0;
    QPointer<QAbstractScrollArea> _target;
    // The exact offset of the list, so steps below a pixel add up.
    double _offset = 0;
};

} // namespace kestrine
