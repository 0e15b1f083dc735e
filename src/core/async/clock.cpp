#include "core/async/clock.h"

#include <qcoro/qcorotimer.h>

namespace kestrine {

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

QCoro::Task<> SystemClock::sleep(std::chrono::milliseconds delay)
{
    co_await QCoro::sleepFor(delay);
}

} // namespace kestrine
