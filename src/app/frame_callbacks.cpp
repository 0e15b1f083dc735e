/*
 * Holds callbacks until a frame event of the view passes the event filter, then posts one queued
 * call that runs them in the order they were added. Each add() looks up the top-level widget
 * again, because a view placed in another window gets a new one.
 */
#include "app/frame_callbacks.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>

namespace kestrine {

FrameCallbacks::FrameCallbacks(QWidget* view)
    : QObject(view)
    , _view(view)
{
    _view->installEventFilter(this);
}

void FrameCallbacks::add(std::function<void()> callback)
{
    _pending.push_back(std::move(callback));
    watchTopLevel();
    _view->update();
}

void FrameCallbacks::watchTopLevel()
{
    QWidget* top = _view->window();
    // A view that is its own window is already watched from the constructor.
    if (top == _view || top == _topLevel) {
        return;
    }
    if (_topLevel) {
        _topLevel->removeEventFilter(this);
    }
    _topLevel = top;
    _topLevel->installEventFilter(this);
}

bool FrameCallbacks::eventFilter(QObject* watched, QEvent* event)
{
    const bool frame = (watched == _view && event->type() == QEvent::Paint)
        || (watched == _topLevel && event->type() == QEvent::UpdateRequest);
    // A filter sees the event before the widget does, so nothing is drawn yet; the callbacks are
    // posted, and the flag keeps several events from posting twice.
    if (frame && !_pending.empty() && !_scheduled) {
        _scheduled = true;
        QMetaObject::invokeMethod(this, &FrameCallbacks::runPending, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void FrameCallbacks::runPending()
{
    _scheduled = false;
    // Emptying the list first lets a callback add another for the next frame without changing the
    // vector being walked.
    std::vector<std::function<void()>> callbacks = std::exchange(_pending, {});
    for (auto& callback : callbacks) {
        callback();
    }
}

} // namespace kestrine
