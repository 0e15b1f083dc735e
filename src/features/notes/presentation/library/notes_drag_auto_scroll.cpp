/*
 * Turns the pointer position of a drag into timed scroll steps. update() picks a list and a signed
 * velocity, negative for up, and starts the ticks; each tick() moves the list's scroll bar and
 * schedules the next one. stop() clears the target, so the next update() reads the bar's position
 * afresh.
 */
#include "features/notes/presentation/library/notes_drag_auto_scroll.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kestrine {

NotesDragAutoScroll::NotesDragAutoScroll(std::shared_ptr<Clock> clock)
    : _clock(std::move(clock))
{
}

NotesDragAutoScroll::~NotesDragAutoScroll()
{
    stop();
}

double NotesDragAutoScroll::speedAt(double distance)
{
    // Falls in a straight line from the edge: at 48 of 96 pixels the factor is 0.5, a step of 8.
    // At 90 pixels it would be about 0.06; the lower limit makes it 0.15, a step of 2.4.
    const double factor = std::clamp(1.0 - std::clamp(distance / kEdgeZone, 0.0, 1.0), kMinimumFactor, 1.0);
    return factor * kMaximumStep;
}

void NotesDragAutoScroll::update(QPoint globalPosition, const std::vector<QAbstractScrollArea*>& targets)
{
    const double y = globalPosition.y();
    QAbstractScrollArea* chosen = nullptr;
    double top = 0;
    double bottom = 0;
    for (QAbstractScrollArea* list : targets) {
        if (!list || !list->isVisible()) {
            continue;
        }
        const double listTop = list->mapToGlobal(QPoint(0, 0)).y();
        const double listBottom = listTop + list->height();
        if (listTop - kMargin <= y && y <= listBottom + kMargin) {
            chosen = list;
            top = listTop;
            bottom = listBottom;
            break;
        }
    }
    if (!chosen) {
        stop();
        return;
    }
    if (y - top < kEdgeZone) {
        _velocity = -speedAt(y - top);
    } else if (bottom - y < kEdgeZone) {
        _velocity = speedAt(bottom - y);
    } else {
        _velocity = 0;
    }
    // The same list keeps its fraction of a pixel between updates; another list starts from its
    // own bar.
    if (_target != chosen) {
        _offset = chosen->verticalScrollBar()->value();
    }
    _target = chosen;
    if (_velocity == 0) {
        stop();
    } else if (!_ticks.isActive()) {
        schedule();
    }
}

void NotesDragAutoScroll::stop()
{
    _ticks.stop();
    _target = nullptr;
}

void NotesDragAutoScroll::schedule()
{
    // A page without a clock (no provider container) never scrolls.
    if (_clock) {
        _ticks.start(kTick);
    }
}

void NotesDragAutoScroll::tick()
{
    if (!_target || !_target->verticalScrollBar()) {
        stop();
        return;
    }
    QScrollBar* bar = _target->verticalScrollBar();
    // Something else moved the bar since the last tick: go on from there instead of jumping back.
    if (std::lround(_offset) != bar->value()) {
        _offset = bar->value();
    }
    const double next = std::clamp(_offset + _velocity, double(bar->minimum()), double(bar->maximum()));
    if (next != _offset) {
        _offset = next;
        bar->setValue(int(std::lround(next)));
    }
    // The ticks go on at either end until an update or the end of the drag stops them.
    schedule();
}

} // namespace kestrine
