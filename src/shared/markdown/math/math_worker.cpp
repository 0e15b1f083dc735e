#include "shared/markdown/math/math_worker.h"

#include "core/platform/module_library.h"
#include "shared/markdown/math/math_picture.h"
#include "shared/markdown/math/math_script_engine.h"

#include <QThread>

#include <mutex>

namespace kestrine {

namespace {
constexpr auto kMathWorkerMathUnavailable = "公式引擎不可用";
} // namespace

std::unique_ptr<MathScriptEngine> createMathScriptEngine()
{
    static const auto create = reinterpret_cast<MathScriptEngineFactory>(
        resolveModuleFunction(QString::fromLatin1(kMathScriptEngineModule), kMathScriptEngineFactorySymbol));
    return std::unique_ptr<MathScriptEngine>(create ? create() : nullptr);
}

MathWorker::MathWorker() = default;

MathWorker::~MathWorker() = default;

void MathWorker::post(const MathRequest& request, Answer answer)
{
    std::lock_guard lock(_mutex);
    _queue.emplace_back(request, std::move(answer));
    if (!_drainPosted) {
        _drainPosted = true;
        QMetaObject::invokeMethod(this, &MathWorker::drain, Qt::QueuedConnection);
    }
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
            if (_queue.empty() || QThread::currentThread()->isInterruptionRequested()) {
                _drainPosted = false;
                break;
            }
            job = std::move(_queue.front());
            _queue.pop_front();
        }
        const MathSvg svg = typeset(job.first.tex, job.first.display);
        job.second(job.first, svg, drawMathPicture(svg, job.first));
    }
    _draining = false;
}

MathSvg MathWorker::typeset(const QString& tex, bool display)
{
    if (!_engineTried) {
        _engineTried = true;
        _engine = createMathScriptEngine();
    }
    if (!_engine) {
        return { .svg = {}, .error = QString::fromUtf8(kMathWorkerMathUnavailable) };
    }
    return _engine->typeset(tex, display);
}

} // namespace kestrine
