#include "shared/markdown/math/math_worker.h"

#include "core/platform/module_library.h"
#include "shared/markdown/math/math_picture.h"
#include "shared/markdown/math/math_script_engine.h"

#include <pthread.h>

namespace kestrine {

namespace {

constexpr auto kMathWorkerMathUnavailable = "公式引擎不可用";
// Beside a formula the engine could not typeset, shown as its source: whatever the engine said (a TeX
// error, a script error such as a stack too deep for a nested formula, the time limit) is its own
// English, never shown.
constexpr auto kMathWorkerNotTypeset = "公式太复杂，按原文显示";

std::chrono::nanoseconds mathWorkerClock(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

std::unique_ptr<MathScriptEngine> createMathScriptEngine()
{
    static const auto create = reinterpret_cast<MathScriptEngineFactory>(
        resolveModuleFunction(QString::fromLatin1(kMathScriptEngineModule), kMathScriptEngineFactorySymbol));
    return std::unique_ptr<MathScriptEngine>(create ? create() : nullptr);
}

MathWorker::MathWorker(std::chrono::milliseconds timeLimit)
    : _timeLimit(timeLimit)
{
}

MathWorker::~MathWorker()
{
    {
        std::lock_guard lock(_watchMutex);
        _watchQuit = true;
    }
    _watchWake.notify_all();
    if (_watchdog.joinable()) {
        _watchdog.join();
    }
}

void MathWorker::post(const MathRequest& request, MathLane lane, Answer answer)
{
    std::lock_guard lock(_mutex);
    _lanes[lane].emplace_back(request, std::move(answer));
    if (!_drainPosted) {
        _drainPosted = true;
        QMetaObject::invokeMethod(this, &MathWorker::drain, Qt::QueuedConnection);
    }
}

std::vector<MathRequest> MathWorker::drop(MathLane lane)
{
    std::vector<MathRequest> dropped;
    std::lock_guard lock(_mutex);
    const auto queued = _lanes.find(lane);
    if (queued == _lanes.end()) {
        return dropped;
    }
    dropped.reserve(queued->second.size());
    for (const auto& [request, answer] : queued->second) {
        dropped.push_back(request);
    }
    _lanes.erase(queued);
    return dropped;
}

void MathWorker::stop()
{
    std::lock_guard lock(_watchMutex);
    _stopping = true;
    if (_engine) {
        _engine->interrupt();
    }
}

bool MathWorker::stopped()
{
    std::lock_guard lock(_watchMutex);
    return _stopping;
}

void MathWorker::drain()
{
    if (_draining) {
        return;
    }
    _draining = true;
    while (true) {
        std::pair<MathRequest, Answer> job;
        {
            std::lock_guard lock(_mutex);
            if (_lanes.empty() || stopped()) {
                _drainPosted = false;
                break;
            }
            // The next lane after the one served last, round.
            auto lane = _lanes.upper_bound(_lastLane);
            if (lane == _lanes.end()) {
                lane = _lanes.begin();
            }
            _lastLane = lane->first;
            job = std::move(lane->second.front());
            lane->second.pop_front();
            if (lane->second.empty()) {
                _lanes.erase(lane);
            }
        }
        const MathSvg svg = typeset(job.first.tex, job.first.display);
        job.second(job.first, svg, drawMathPicture(svg, job.first));
    }
    _draining = false;
}

MathScriptEngine* MathWorker::startedEngine()
{
    if (!_engineTried) {
        _engineTried = true;
        std::unique_ptr<MathScriptEngine> engine = createMathScriptEngine();
        std::lock_guard lock(_watchMutex);
        if (_stopping) {
            return nullptr;
        }
        _engine = std::move(engine);
    }
    // stop() may interrupt the start-up from another thread; the engine is never replaced.
    return _engine && _engine->start() ? _engine.get() : nullptr;
}

MathSvg MathWorker::typeset(const QString& tex, bool display)
{
    MathScriptEngine* engine = startedEngine();
    if (!engine) {
        return { .svg = {}, .error = QString::fromUtf8(kMathWorkerMathUnavailable) };
    }
    const MathSvg asSource { .svg = {}, .error = QString::fromUtf8(kMathWorkerNotTypeset), .asSource = true };
    if (!arm()) {
        return asSource;
    }
    emit typesetting(tex);
    const std::optional<MathSvg> svg = engine->typeset(tex, display);
    disarm();
    if (!svg || !svg->error.isEmpty()) {
        return asSource;
    }
    return *svg;
}

bool MathWorker::arm()
{
    {
        std::lock_guard lock(_watchMutex);
        if (_stopping) {
            return false;
        }
        pthread_getcpuclockid(pthread_self(), &_runningClock);
        _runningSince = mathWorkerClock(_runningClock);
        _running = true;
        if (!_watchdog.joinable()) {
            _watchdog = std::thread([this] { watch(); });
        }
    }
    _watchWake.notify_all();
    return true;
}

void MathWorker::disarm()
{
    std::lock_guard lock(_watchMutex);
    _running = false;
    // The watchdog may have interrupted the formula as it ended; after this it cannot. Once stopped,
    // the engine stays interrupted.
    if (!_stopping) {
        _engine->resume();
    }
}

void MathWorker::watch()
{
    std::unique_lock lock(_watchMutex);
    while (!_watchQuit) {
        if (!_running) {
            _watchWake.wait(lock);
            continue;
        }
        // The formula's own processor time: on a machine busy with other work it gets less than the
        // clock on the wall, and is not stopped for that. It cannot use more than the wall's time, so
        // waiting for what it has left is never too long.
        const std::chrono::nanoseconds used = mathWorkerClock(_runningClock) - _runningSince;
        if (used >= _timeLimit) {
            _engine->interrupt();
            _running = false;
            continue;
        }
        _watchWake.wait_for(lock, _timeLimit - used);
    }
}

MathWorkerThread::MathWorkerThread(std::chrono::milliseconds timeLimit)
    : _worker(new MathWorker(timeLimit))
{
    _thread.setObjectName(QStringLiteral("markdown-math"));
    _worker->moveToThread(&_thread);
    QObject::connect(&_thread, &QThread::finished, _worker, &QObject::deleteLater);
    _thread.start(QThread::LowPriority);
}

MathWorkerThread::~MathWorkerThread()
{
    stop();
}

void MathWorkerThread::stop()
{
    if (isStopped()) {
        return;
    }
    _worker->stop();
    _thread.quit();
    _thread.wait();
}

} // namespace kestrine
