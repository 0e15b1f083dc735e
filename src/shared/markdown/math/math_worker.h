#pragma once

#include "shared/markdown/math/math_types.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kestrine {

class MathScriptEngine;

// The worker thread of the markdown renderer's script engine: MathJax's engine (a module library,
// loaded with the first formula) is made and used on this worker's thread only (an engine must
// stay on its thread). The methods other than post() run on that thread.
class MathWorker final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MathWorker)

public:
    MathWorker();
    ~MathWorker() override;

    using Answer = std::function<void(const MathRequest&, const MathSvg&, const MathPicture&)>;

    // From any thread: queues a formula; `answer` is called on the worker thread once it is typeset
    // and drawn. Requests are answered in order.
    void post(const MathRequest& request, Answer answer);

    // On the worker thread: TeX to MathJax's SVG, or the TeX error text.
    MathSvg typeset(const QString& tex, bool display);

private:
    // Runs the queue. MathJax's start-up turns this thread's event loop (its promise jobs are events),
    // which may call drain() again: that inner call leaves the queue to the outer one.
    void drain();

    std::unique_ptr<MathScriptEngine> _engine;
    bool _engineTried = false;
    std::mutex _mutex;
    std::deque<std::pair<MathRequest, Answer>> _queue;
    bool _drainPosted = false;
    bool _draining = false;
};

} // namespace kestrine
