#pragma once

#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/identity/identity_providers.h"
#include "core/identity/session_expired.h"
#include "core/identity/session_store.h"
#include "core/network/anonymous_id_source.h"
#include "core/network/doh_resolver.h"
#include "core/network/http_exception.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/providers/clock_provider.h"
#include "core/storage/preferences.h"
#include "core/storage/storage_providers.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/in_memory_secure_storage.h"
#include "support/service_stub.h"
#include "support/test_environment.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrine::test {

class FixedAnonymousId final : public AnonymousIdSource {
public:
    QCoro::Task<QString> getOrCreateAnonymousId() override { co_return QStringLiteral("device-anon-1"); }
};

// Runs `task` and returns the HttpException it failed with; fails the test when it succeeds.
inline HttpException expectHttpError(QCoro::Task<HttpResponse>&& task)
{
    try {
        const HttpResponse response = await(std::move(task));
        ADD_FAILURE() << "the call succeeded with status " << response.statusCode;
    } catch (const HttpException& error) {
        return error;
    }
    return HttpException(HttpErrorKind::unknown, QStringLiteral("no error"));
}

// Runs the event loop until a timer of the fake clock falls due exactly `delay` from now: the
// moment a transfer has entered the phase whose limit is `delay`.
inline bool waitForTimer(const FakeClock& clock, std::chrono::milliseconds delay)
{
    return waitUntil([&clock, delay]() { return clock.hasTimerDueIn(delay); });
}

// A test container for the shared client: the service stub as the API, an in-memory secure store,
// preferences in a temporary file, a storage root of its own, a fake clock and host resolution
// that never leaves loopback.
class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        preferences = std::make_shared<Preferences>(dir.filePath(QStringLiteral("preferences.ini")));
        resolution.doh.resolvers.clear();
        resolution.pinnedAddresses.clear();
        resolution.systemLookup = [](QString, std::chrono::milliseconds) -> QCoro::Task<QList<QHostAddress>> {
            co_return QList<QHostAddress>();
        };
    }

    void TearDown() override { container.reset(); }

    // `extra`: further providers of the test's own (ones this fixture does not override).
    ProviderContainer& makeContainer(const QString& apiBaseUrl, std::vector<ProviderOverride> extra = {})
    {
        AppConfig config;
        config.apiBaseUrl = QUrl(apiBaseUrl);
        std::vector<ProviderOverride> overrides {
            appConfigProvider.overrideWithValue(config),
            secureStorageProvider.overrideWithValue(secure),
            preferencesProvider.overrideWithValue(preferences),
            clockProvider.overrideWithValue(clock),
            httpLimitsProvider.overrideWithValue(limits),
            hostResolutionSettingsProvider.overrideWithValue(resolution),
            anonymousIdSourceProvider.overrideWithValue(std::make_shared<FixedAnonymousId>()),
            storage.override(),
        };
        overrides.insert(overrides.end(), std::make_move_iterator(extra.begin()), std::make_move_iterator(extra.end()));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        // The root view's prompt stands counted.
        loginPrompt()->setHandler([this]() { ++prompts; });
        return *container;
    }

    std::shared_ptr<HttpClient> client() { return container->read(dioProvider); }
    std::shared_ptr<SessionStore> store() { return container->read(sessionStoreProvider); }
    int expiredCount() { return container->read(sessionExpiredProvider)->value(); }
    std::shared_ptr<LoginPrompt> loginPrompt() { return container->read(loginPromptProvider); }

    QTemporaryDir dir;
    TemporaryStorage storage;
    std::shared_ptr<InMemorySecureStorage> secure = std::make_shared<InMemorySecureStorage>();
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    HttpLimits limits;
    HostResolutionSettings resolution;
    int prompts = 0;
    std::unique_ptr<ProviderContainer> container;
};

} // namespace kestrine::test
