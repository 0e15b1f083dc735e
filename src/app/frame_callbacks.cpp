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
    _view->update();
}

bool FrameCallbacks::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _view && event->type() == QEvent::Paint && !_pending.empty() && !_scheduled) {
        _scheduled = true;
        QMetaObject::invokeMethod(this, &FrameCallbacks::runPending, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void FrameCallbacks::runPending()
{
    _scheduled = false;
    std::vector<std::function<void()>> callbacks = std::exchange(_pending, {});
    for (auto& callback : callbacks) {
        callback();
    }
}

} // namespace kestrine
