#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace kestrine {

// Runs a call on a later turn of the event loop; every ask made before it ran is that one call. It
// belongs to `context` (usually the object that holds it): once that is gone, nothing runs.
class QueuedCall final {
public:
    explicit QueuedCall(QObject* context)
        : _context(context)
    {
    }
    QueuedCall(const QueuedCall&) = delete;
    QueuedCall& operator=(const QueuedCall&) = delete;

    void schedule(std::function<void()> call)
    {
        if (_queued) {
            return;
        }
        _queued = true;
        QMetaObject::invokeMethod(
            _context,
            [this, call = std::move(call)] {
                _queued = false;
                call();
            },
            Qt::QueuedConnection);
    }
    bool isQueued() const { return _queued; }

private:
    QObject* _context;
    bool _queued = false;
};

} // namespace kestrine
