/*
 * Builds the HTTP clients from the app's settings. The shared client gets limits, headers, host
 * resolution and interceptors; a second, plain client with the same base URL and clock is made
 * first and handed to the session interceptor. That one has no interceptors of its own, so its
 * requests do not pass through the session interceptor again.
 */
#include "core/network/dio_provider.h"

#include "core/async/clock_provider.h"
#include "core/config/app_config.h"
#include "core/network/request_log_interceptor.h"
#include "core/network/session_interceptor.h"
#include "core/session/session_expired.h"
#include "core/session/session_store.h"

namespace kestrine {

std::shared_ptr<HttpClient> createPlainHttpClient(
    QString baseUrl, TransferLimits limits, HttpHeaders headers, std::shared_ptr<Clock> clock)
{
    HttpClientOptions options;
    options.clock = std::move(clock);
    options.baseUrl = std::move(baseUrl);
    options.limits = limits;
    options.headers = std::move(headers);
    // No token and no pinned address: a download may move to another host, as browsers let it.
    options.redirectsLeaveOrigin = true;
    return HttpClient::create(std::move(options));
}

std::shared_ptr<HttpClient> createSharedHttpClient(Ref& ref)
{
    const AppConfig config = ref.watch(appConfigProvider);
    const std::shared_ptr<SessionStore> store = ref.watch(sessionStoreProvider);
    const std::shared_ptr<SessionExpiredCounter> expired = ref.watch(sessionExpiredProvider);
    const HttpLimits limits = ref.watch(httpLimitsProvider);
    const HostResolutionSettings resolution = ref.watch(hostResolutionSettingsProvider);
    const std::shared_ptr<Clock> clock = ref.watch(clockProvider);
    const QString baseUrl = config.apiBaseUrl.toString();

    TransferLimits anonymousLimits;
    anonymousLimits.connect = limits.connect;
    anonymousLimits.receive = limits.receive;
    auto anonymousTokenClient = createPlainHttpClient(baseUrl, anonymousLimits, {}, clock);
    // Its body names the device; that stays with the service.
    anonymousTokenClient->options().redirectsLeaveOrigin = false;

    HttpClientOptions options;
    options.baseUrl = baseUrl;
    options.limits.connect = limits.connect;
    options.limits.send = limits.send;
    options.limits.receive = limits.receive;
    options.headers.set("Accept", "application/json");
    options.clock = clock;
    options.hostResolver = std::make_shared<HostResolver>(resolution, clock);
    auto client = HttpClient::create(std::move(options));

    // Interceptors run in the order they are added, so the session interceptor comes before the
    // request log. If it refuses an answer, the log gets the resulting error instead of the
    // answer. The QPointer turns null when the container is destroyed and does not keep it alive.
    client->addInterceptor(std::make_shared<SessionInterceptor>(store, expired, anonymousTokenClient,
                                                                QPointer<ProviderContainer>(&ref.container()), config.apiBaseUrl));
#ifndef NDEBUG
    // Release builds write nothing; production leaves the log out altogether.
    if (config.environment != AppEnvironment::production) {
        client->addInterceptor(std::make_shared<RequestLogInterceptor>());
    }
#endif
    // The callback holds a reference, so the client lives at least until disposal. Closing refuses
    // new requests, while those already under way run to their end.
    ref.onDispose([client]() { client->close(); });
    return client;
}

} // namespace kestrine
