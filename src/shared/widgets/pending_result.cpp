#include "shared/widgets/pending_result.h"

#include <QCoreApplication>
#include <QTimer>

namespace kestrine {

void PendingResult::complete(std::optional<std::any> value)
{
    if (_completed) {
        return;
    }
    _completed = true;
    _value = std::move(value);
    std::coroutine_handle<> waiter = std::exchange(_waiter, nullptr);
    if (!waiter) {
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Keep this object alive until the waiter has taken the value.
        QTimer::singleShot(0, app, [waiter, self = shared_from_this()]() { waiter.resume(); });
    } else {
        waiter.resume();
    }
}

} // namespace kestrine
