#include "core/session/session_expired.h"

namespace kestrine {

namespace {

struct LoginPromptHook {
    std::function<void()> handler;
    bool muted = false;
};

LoginPromptHook& hook()
{
    static LoginPromptHook instance;
    return instance;
}

} // namespace

void SessionExpiredCounter::raise()
{
    ++_value;
    Q_EMIT changed(_value);
}

void setLoginPromptHandler(std::function<void()> handler)
{
    hook().handler = std::move(handler);
}

bool hasLoginPromptHandler()
{
    return static_cast<bool>(hook().handler);
}

bool loginPromptMuted()
{
    return hook().muted;
}

void setLoginPromptMuted(bool muted)
{
    hook().muted = muted;
}

void triggerLoginPrompt()
{
    if (hook().muted || !hook().handler) {
        return;
    }
    // A copy, so a handler that replaces itself does not destroy the function while it runs.
    const std::function<void()> handler = hook().handler;
    handler();
}

} // namespace kestrine
