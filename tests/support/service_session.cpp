/*
 * Keeps the client's stored session and the token the stub accepts in agreement. Both constructors
 * and switchTo() go through store(), which derives the token with tokenOf(), hands it to the
 * stub's rule and, where there is a session, writes it to the secure store. The rule reads it on
 * the stub's threads through a shared Admitted, under that object's own mutex. overrides() then
 * gives a container the same stores and the API's address.
 */
#include "support/service_session.h"

#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/identity/session_store.h"
#include "core/network/anonymous_id_source.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/storage/preferences.h"
#include "core/storage/storage_providers.h"
#include "support/app_harness.h"

namespace kestrine::test {

namespace {

class ServiceSessionDeviceId final : public AnonymousIdSource {
public:
    QCoro::Task<QString> getOrCreateAnonymousId() override { co_return QStringLiteral("test-device"); }
};

} // namespace

ServiceSession::ServiceSession(ServiceStub& stub, QString preferencesFile, std::optional<SessionSnapshot> session)
    : ServiceSession(stub.origin() + QStringLiteral("/api"), std::move(preferencesFile), session)
{
    // store() has already run in the delegated constructor, so the rule finds the token set from
    // the first request.
    admit(stub, _admitted);
}

ServiceSession::ServiceSession(QString api, QString preferencesFile, const std::optional<SessionSnapshot>& session)
    : preferences(std::make_shared<Preferences>(preferencesFile))
    , _api(std::move(api))
{
    store(session);
}

std::string ServiceSession::tokenOf(const std::optional<SessionSnapshot>& session)
{
    // A member with id 7 gets "member-token-7"; a missing session and one not signed in both fall
    // through to the device's token.
    if (session && session->isSignedIn()) {
        return "member-token-" + std::to_string(userIdOf(*session->user));
    }
    return kDeviceToken;
}

void ServiceSession::admitOnly(ServiceStub& stub, const std::optional<SessionSnapshot>& session)
{
    // No ServiceSession owns this one: the rule's copy of the pointer keeps it alive, and its
    // token stays as set here.
    auto admitted = std::make_shared<Admitted>();
    admitted->token = tokenOf(session);
    admit(stub, std::move(admitted));
}

void ServiceSession::admit(ServiceStub& stub, std::shared_ptr<Admitted> admitted)
{
    stub.onJson(
        "POST", "/api/auth/anonymous-token", Json { { "code", 200 }, { "data", Json { { "token", kDeviceToken } } } });
    stub.admitOnly([admitted](const StubRequest& request) {
        // The anonymous token is asked for without one; everything else of the API carries the
        // session's.
        if (request.path == "/api/auth/anonymous-token" || request.path.rfind("/api/", 0) != 0) {
            return true;
        }
        std::lock_guard lock(admitted->mutex);
        // A request without the header yields no value, which equals no token, so it is refused
        // too.
        return request.header("satoken") == admitted->token;
    });
}

void ServiceSession::switchTo(const std::optional<SessionSnapshot>& session)
{
    store(session);
}

void ServiceSession::store(const std::optional<SessionSnapshot>& session)
{
    const std::string token = tokenOf(session);
    {
        std::lock_guard lock(_admitted->mutex);
        _admitted->token = token;
    }
    // As a sign-in, or the device's own first request, leaves the store; a session that still
    // loads has nothing stored yet.
    const QString entry = SecureKey(Stores::sessionToken).text();
    // The stub already expects the device's token here, the one its anonymous-token route hands
    // out.
    if (!session) {
        secure->values.remove(entry);
        preferences->removeSessionUserId();
        return;
    }
    secure->values.insert(entry, QString::fromStdString(token));
    preferences->setSessionUserId(session->isSignedIn() ? userIdOf(*session->user) : SessionStore::kDeviceUserId);
}

std::vector<ProviderOverride> ServiceSession::overrides() const
{
    AppConfig config;
    config.apiBaseUrl = QUrl(_api);
    // No resolvers, no pinned addresses and a lookup that finds nothing: a host name gets no
    // address from these settings.
    HostResolutionSettings resolution;
    resolution.doh.resolvers.clear();
    resolution.pinnedAddresses.clear();
    resolution.systemLookup = [](QString, std::chrono::milliseconds) -> QCoro::Task<QList<QHostAddress>> {
        co_return QList<QHostAddress>();
    };
    return {
        appConfigProvider.overrideWithValue(config),
        secureStorageProvider.overrideWithValue(std::static_pointer_cast<platform::SecureStorage>(secure)),
        preferencesProvider.overrideWithValue(preferences),
        hostResolutionSettingsProvider.overrideWithValue(resolution),
        anonymousIdSourceProvider.overrideWithValue(
            std::static_pointer_cast<AnonymousIdSource>(std::make_shared<ServiceSessionDeviceId>())),
    };
}

} // namespace kestrine::test
