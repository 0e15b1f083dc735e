#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace kestrine {

// Counts how often the service rejected the stored session during this run. Only its changes
// matter: the session controller falls back to the local learner on each one.
class SessionExpiredCounter final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_DISABLE_COPY_MOVE(SessionExpiredCounter)

    int value() const { return _value; }
    void raise();

Q_SIGNALS:
    void changed(int value);

private:
    int _value = 0;
};

// The hook through which the shared HTTP client asks for the login-expired prompt. The root view
// installs its prompt here while it exists; an empty handler removes it. One lives in each provider
// container (loginPromptProvider).
class LoginPrompt final {
public:
    void setHandler(std::function<void()> handler) { _handler = std::move(handler); }
    bool hasHandler() const { return static_cast<bool>(_handler); }

    // Set when the learner chose the local mode in the prompt; cleared by every successful sign-in.
    // Not stored: it lasts for the run.
    bool isMuted() const { return _muted; }
    void setMuted(bool muted) { _muted = muted; }

    // Calls the handler unless the prompt is muted or no handler is installed.
    void trigger();

private:
    std::function<void()> _handler;
    bool _muted = false;
};

} // namespace kestrine
