#pragma once

#include "core/providers/providers.h"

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

// Raised by the shared HTTP client, listened to by the session controller; lives for the run.
inline const Provider<std::shared_ptr<SessionExpiredCounter>> sessionExpiredProvider(
    [](Ref&) { return std::make_shared<SessionExpiredCounter>(); });

// The application-wide hook through which the HTTP client asks for the login-expired prompt. The
// root view installs its prompt here while it exists; an empty handler removes it.
void setLoginPromptHandler(std::function<void()> handler);
bool hasLoginPromptHandler();

// Set when the learner chose the local mode in the prompt; cleared by every successful sign-in.
// Not stored: it lasts for the run.
bool loginPromptMuted();
void setLoginPromptMuted(bool muted);

// Calls the handler unless the prompt is muted or no handler is installed.
void triggerLoginPrompt();

} // namespace kestrine
