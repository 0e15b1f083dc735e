#pragma once

#include "core/providers/provider_container.h"
#include "features/auth/domain/entities/session_snapshot.h"
#include "support/in_memory_secure_storage.h"
#include "support/service_stub.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrine {
class Preferences;
} // namespace kestrine

namespace kestrine::test {

// The real client stack of a test's container, signed in as the test's session says, behind the
// service stub: the shared client with its session interceptor (host resolution kept on loopback),
// and the session store over an in-memory secure store and preferences of the test's own, holding
// the token of that learner (a member's own token, or the device's anonymous one for the local
// learner and a session without a user). The stub refuses every request to the API that does not
// carry that token, so work that forgets its account (a request through the shared client that
// states none goes out as nobody's, without a member's token) fails in its own tests.
class ServiceSession final {
public:
    static constexpr const char* kDeviceToken = "device-token";

    // `session`: what the test's session controller holds (none: it still loads, and the device's
    // token is fetched at the first request, as on a fresh installation).
    ServiceSession(ServiceStub& stub, QString preferencesFile, std::optional<SessionSnapshot> session);
    // The client side alone, for a process whose stub runs in another (`api`: the stub's "/api").
    ServiceSession(QString api, QString preferencesFile, const std::optional<SessionSnapshot>& session);

    // The providers that make it so: the configuration (the stub as the API), the secure store, the
    // preferences, loopback-only host resolution and a fixed anonymous id of the device.
    std::vector<ProviderOverride> overrides() const;
    // Another learner's session, stored as a sign-in stores it; the stub takes its token from now
    // on. The test's session controller publishes the session itself.
    void switchTo(const std::optional<SessionSnapshot>& session);

    // The token of `session`'s learner: "member-token-" and the member's id, or the device's.
    static std::string tokenOf(const std::optional<SessionSnapshot>& session);
    // The stub side alone: answers the device's anonymous token and refuses every request to the API
    // without the token of `session`'s learner.
    static void admitOnly(ServiceStub& stub, const std::optional<SessionSnapshot>& session);

    std::shared_ptr<InMemorySecureStorage> secure = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<Preferences> preferences;

private:
    // The token the stub takes, read on its threads.
    struct Admitted {
        std::mutex mutex;
        std::string token;
    };
    static void admit(ServiceStub& stub, std::shared_ptr<Admitted> admitted);
    void store(const std::optional<SessionSnapshot>& session);

    QString _api;
    std::shared_ptr<Admitted> _admitted = std::make_shared<Admitted>();
};

} // namespace kestrine::test
