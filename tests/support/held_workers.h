#pragma once

#include <QFuture>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace kestrine::test {

// Keeps the one worker of the global pool busy until released, so work asked of the pool meanwhile
// (a copy, a decode) waits in the queue. Painting uses the pool as well: a test that paints handles
// no events while it holds.
class HeldWorkers final {
public:
    HeldWorkers()
        : _saved(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        _holder = QtConcurrent::run([this] {
            _started.release();
            _gate.acquire();
        });
        _started.acquire();
    }
    ~HeldWorkers()
    {
        release();
        QThreadPool::globalInstance()->setMaxThreadCount(_saved);
    }
    Q_DISABLE_COPY_MOVE(HeldWorkers)

    void release()
    {
        if (!_released) {
            _released = true;
            _gate.release();
            _holder.waitForFinished();
        }
    }

private:
    int _saved;
    QSemaphore _started;
    QSemaphore _gate;
    QFuture<void> _holder;
    bool _released = false;
};

} // namespace kestrine::test
