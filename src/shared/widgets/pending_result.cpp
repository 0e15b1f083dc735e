#include "shared/widgets/pending_result.h"

#include <QCoreApplication>

namespace kestrine {

void PendingResult::complete(std::optional<std::any> value)
{
    if (_completed) {
        return;
    }
    _completed = true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!_result.hasWaiters() || !app) {
        _result.complete(std::move(value));
        return;
    }
    _result.completeFrom(app, [value = std::move(value)](Completion<std::optional<std::any>>& result) mutable {
        result.complete(std::move(value));
    });
}

} // namespace kestrine
