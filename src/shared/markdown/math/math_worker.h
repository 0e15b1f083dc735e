#pragma once

#include "shared/markdown/math/math_types.h"

#include <QObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrine {

class MathScriptEngine;

// The processor time one formula may take on the worker (MathJax's start-up aside). MathJax's work
// grows faster than a formula's length: 4 KB of "x + x + ..." took 3.4 s, 16 KB 62 s, and the
// worker answers one formula at a time, so a formula past this is stopped and shown as its source.
// A long formula of a learner's (an aligned derivation, a large matrix) takes some tens of
// milliseconds.
inline constexpr std::chrono::milliseconds kMathWorkerTimeLimit { 2000 };

// Whose formulas a request is among (a document's, see MathTypesetter): the worker takes the lanes
// in turns, so no one lane's slow formulas hold another's. 0 is nobody's.
using MathLane = quintptr;

// The worker thread of the markdown renderer's script engine: MathJax's engine (a module library,
// loaded with the first formula) is made and used on this worker's thread only (an engine must
// stay on its thread). The methods other than post(), drop() and stop() run on that thread.
class MathWorker final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MathWorker)

public:
    explicit MathWorker(std::chrono::milliseconds timeLimit = kMathWorkerTimeLimit);
    ~MathWorker() override;

    using Answer = std::function<void(const MathRequest&, const MathSvg&, const MathPicture&)>;

    // From any thread: queues a formula in `lane`; `answer` is called on the worker thread once it is
    // typeset and drawn. The requests of a lane are answered in order, one of each lane in turn.
    void post(const MathRequest& request, MathLane lane, Answer answer);
    void post(const MathRequest& request, Answer answer) { post(request, 0, std::move(answer)); }
    // From any thread: the requests of `lane` still queued are dropped (not the one being typeset),
    // and handed back.
    std::vector<MathRequest> drop(MathLane lane);

    // On the worker thread: TeX to MathJax's SVG. A formula the engine fails on (a TeX error, a
    // script error, the time limit) comes back to be shown as its source, with a sentence of ours.
    MathSvg typeset(const QString& tex, bool display);

    // From any thread: the formula being typeset (or MathJax's start-up) is interrupted, and no other
    // starts; the queued ones are dropped.
    void stop();

signals:
    // On the worker thread, as a formula starts (after MathJax's start-up).
    void typesetting(const QString& tex);

private:
    // Runs the queue. MathJax's start-up turns this thread's event loop (its promise jobs are events),
    // which may call drain() again: that inner call leaves the queue to the outer one.
    void drain();
    bool stopped();
    MathScriptEngine* startedEngine();

    // The watchdog: a thread of its own that sleeps while no formula runs and, while one does, until
    // the time it has left is up, when it interrupts the engine (which then stays usable).
    bool arm();
    void disarm();
    void watch();

    std::unique_ptr<MathScriptEngine> _engine;
    bool _engineTried = false;
    std::mutex _mutex;
    // The queued requests of each lane, and the lane served last.
    std::map<MathLane, std::deque<std::pair<MathRequest, Answer>>> _lanes;
    MathLane _lastLane = 0;
    bool _drainPosted = false;
    bool _draining = false;

    // The engine as published to stop() and the watchdog, and the state they share.
    std::mutex _watchMutex;
    std::condition_variable _watchWake;
    std::chrono::nanoseconds _timeLimit;
    bool _stopping = false;
    bool _running = false;
    bool _watchQuit = false;
    clockid_t _runningClock {};
    std::chrono::nanoseconds _runningSince {};
    std::thread _watchdog;
};

// A worker on a thread of its own, as the typesetter runs it. Stopping it (or destroying it)
// interrupts the formula being typeset and drops the queued ones, so it waits for no formula: only
// for the thread to end, when the worker and its engine are deleted on it.
class MathWorkerThread final {
    Q_DISABLE_COPY_MOVE(MathWorkerThread)

public:
    explicit MathWorkerThread(std::chrono::milliseconds timeLimit = kMathWorkerTimeLimit);
    ~MathWorkerThread();

    // Until stop(): the worker, to post to and to watch.
    MathWorker& worker() { return *_worker; }
    bool isStopped() const { return _thread.isFinished(); }
    void stop();

private:
    QThread _thread;
    MathWorker* _worker;
};

} // namespace kestrine
