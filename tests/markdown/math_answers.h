#pragma once

#include "shared/markdown/math/math_worker.h"

#include <QList>
#include <QSemaphore>
#include <QString>

#include <mutex>
#include <utility>

namespace kestrine::test {

// The answers a math worker gave, as they came.
class MathAnswers {
public:
    MathWorker::Answer answer()
    {
        return [this](const MathRequest& request, const MathSvg& svg, const MathPicture&) {
            {
                std::lock_guard lock(_mutex);
                _answers.append({ request.tex, svg });
            }
            _arrived.release();
        };
    }
    // Waits for the first `count` answers.
    QList<std::pair<QString, MathSvg>> take(int count)
    {
        _arrived.acquire(count);
        std::lock_guard lock(_mutex);
        return _answers;
    }

private:
    std::mutex _mutex;
    QList<std::pair<QString, MathSvg>> _answers;
    QSemaphore _arrived;
};

// A formula at a given look, as the worker is asked for it.
inline MathRequest mathWorkerRequest(const QString& tex)
{
    return { .tex = tex, .display = false, .em = 20, .xHeight = 10, .color = Qt::black, .devicePixelRatio = 1 };
}

} // namespace kestrine::test
