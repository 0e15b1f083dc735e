#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

namespace kestrine {

// Runs a call once on the next event-loop turn, however often it was asked for until then: a screen
// that several providers notify rebuilds its state once. Nothing runs once `context` is gone.
class CoalescedCall final {
public:
    CoalescedCall(QObject* context, std::function<void()> call)
        : _context(context)
        , _call(std::move(call))
    {
    }
    CoalescedCall(const CoalescedCall&) = delete;
    CoalescedCall& operator=(const CoalescedCall&) = delete;

    void schedule()
    {
        if (_queued || !_context) {
            return;
        }
        _queued = true;
        QMetaObject::invokeMethod(
            _context,
            [this] {
                _queued = false;
                _call();
            },
            Qt::QueuedConnection);
    }
    bool isQueued() const { return _queued; }

private:
    QPointer<QObject> _context;
    std::function<void()> _call;
    bool _queued = false;
};

} // namespace kestrine
