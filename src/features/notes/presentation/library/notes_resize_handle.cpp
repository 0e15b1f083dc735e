/*
 * A left press stores the pointer's x, moves emit the nonzero step since the previous position,
 * and a release of any button ends the drag.
 */
#include "features/notes/presentation/library/notes_resize_handle.h"

#include <QMouseEvent>

namespace kestrine {

NotesResizeHandle::NotesResizeHandle(QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(4);
    setCursor(Qt::SplitHCursor);
}

NotesResizeHandle::~NotesResizeHandle() = default;

void NotesResizeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _lastX = event->globalPosition().x();
    }
}

void NotesResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!_lastX) {
        return;
    }
    // Global x, since local x would shift whenever a receiver of dragged moves the strip itself.
    const double x = event->globalPosition().x();
    const double dx = x - *_lastX;
    _lastX = x;
    if (dx != 0) {
        emit dragged(dx);
    }
}

void NotesResizeHandle::mouseReleaseEvent(QMouseEvent*)
{
    _lastX.reset();
}

} // namespace kestrine
