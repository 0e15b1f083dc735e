#include "core/identity/session_expired.h"

namespace kestrine {

void SessionExpiredCounter::raise()
{
    ++_value;
    Q_EMIT changed(_value);
}

void LoginPrompt::trigger()
{
    if (_muted || !_handler) {
        return;
    }
    // A copy, so a handler that replaces itself does not destroy the function while it runs.
    const std::function<void()> handler = _handler;
    handler();
}

} // namespace kestrine
