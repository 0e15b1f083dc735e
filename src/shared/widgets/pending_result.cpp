/*
 * Lets the first complete() through, marking completion before handing the value on; later calls
 * return early.
 */
#include "shared/widgets/pending_result.h"

#include <QCoreApplication>

namespace kestrine {

void PendingResult::complete(std::optional<std::any> value)
{
    if (_completed) {
        return;
    }
    _completed = true;
    _result.completeAfterCaller(QCoreApplication::instance(), std::move(value));
}

} // namespace kestrine
