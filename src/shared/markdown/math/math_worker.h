#pragma once

#include "shared/markdown/math/math_types.h"

#include <QJSValue>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QJSEngine;

namespace kestrine {

// The script engine of the markdown renderer: one QJSEngine running MathJax, owned by the one
// worker thread that made it (an engine must stay on its thread). MathJax loads on the first
// formula; the methods run on that thread only.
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
    QJSEngine& engine();
    bool loadMath();
    void require(const QString& file);
    void evaluateResource(const QString& path, const QString& source);

    std::unique_ptr<QJSEngine> _engine;
    enum class LoadState { NotLoaded, Loaded, Failed };
    LoadState _math = LoadState::NotLoaded;
    bool _mathReady = false;
    QJSValue _typeset;
    std::mutex _mutex;
    std::deque<std::pair<MathRequest, Answer>> _queue;
    bool _drainPosted = false;
    bool _draining = false;
};

} // namespace kestrine
