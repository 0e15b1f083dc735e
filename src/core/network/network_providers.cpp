/*
 * Assembles the network objects that the providers hand out. The shared client gets its limits,
 * resolver and interceptors here, together with a second, plain client that fetches anonymous
 * tokens. The source of the anonymous id comes from a builder registered at run time, since it is
 * itself built on the shared client. Connectivity joins a one-time check and a change signal into
 * a single stream, with a shared flag that lets changes win over the check.
 */
#include "core/network/network_providers.h"

#include "core/config/config_providers.h"
#include "core/errors/app_failure.h"
#include "core/identity/identity_providers.h"
#include "core/network/request_log_interceptor.h"
#include "core/network/session_interceptor.h"
#include "core/platform/platform_providers.h"
#include "core/providers/clock_provider.h"

#include <QPointer>

namespace kestrine {

namespace {

// Shared between the first check and the change stream: a change that arrives while the check is
// still out is newer than the check's answer, which is then dropped.
struct ConnectivityWatch {
    bool changeSeen = false;
};

QCoro::Task<> askCurrentConnectivity(std::shared_ptr<platform::Connectivity> connectivity, StreamSink<bool> sink,
    std::shared_ptr<ConnectivityWatch> watch)
{
    try {
        QCoro::Task<QList<platform::ConnectivityResult>> check = connectivity->check();
        const QList<platform::ConnectivityResult> results = co_await std::move(check);
        if (!watch->changeSeen) {
            sink.add(isNetworkAvailable(results));
        }
    } catch (...) {
        // A late failure is dropped like a late answer. The caller does not await this task, so an
        // error has to reach listeners through the sink.
        if (!watch->changeSeen) {
            sink.addError(std::current_exception());
        }
    }
}

AnonymousIdSourceBuilder& anonymousIdSourceBuilder()
{
    // Constructed on first use, so a registration made while static objects are still being
    // initialised finds it ready.
    static AnonymousIdSourceBuilder builder;
    return builder;
}

} // namespace

void answerAnonymousIdWith(AnonymousIdSourceBuilder builder)
{
    anonymousIdSourceBuilder() = std::move(builder);
}

std::shared_ptr<AnonymousIdSource> buildAnonymousIdSource(Ref& ref)
{
    const AnonymousIdSourceBuilder& builder = anonymousIdSourceBuilder();
    return builder ? builder(ref) : nullptr;
}

std::shared_ptr<HttpClient> createSharedHttpClient(Ref& ref)
{
    const AppConfig config = ref.watch(appConfigProvider);
    const std::shared_ptr<SessionStore> store = ref.watch(sessionStoreProvider);
    const std::shared_ptr<SessionExpiredCounter> expired = ref.watch(sessionExpiredProvider);
    const std::shared_ptr<LoginPrompt> loginPrompt = ref.watch(loginPromptProvider);
    const HttpLimits limits = ref.watch(httpLimitsProvider);
    const HostResolutionSettings resolution = ref.watch(hostResolutionSettingsProvider);
    const std::shared_ptr<Clock> clock = ref.watch(clockProvider);
    const QString baseUrl = config.apiBaseUrl.toString();

    TransferLimits anonymousLimits;
    anonymousLimits.connect = limits.connect;
    anonymousLimits.receive = limits.receive;
    // For 64 KiB the deadline formula gives 1 second, which its floor raises to 60.
    anonymousLimits.overall = kAnonymousTokenDeadline;
    // The session interceptor posts through this client while it is handling a request; through
    // the shared client that post would enter the same interceptor again.
    auto anonymousTokenClient
        = createPlainHttpClient(baseUrl, anonymousLimits, kMaxAnonymousTokenAnswerBytes, {}, clock);
    // Its body names the device; that stays with the service.
    anonymousTokenClient->options().redirectsLeaveOrigin = false;

    HttpClientOptions options(kMaxServiceAnswerBytes);
    options.baseUrl = baseUrl;
    options.limits.connect = limits.connect;
    options.limits.send = limits.send;
    options.limits.receive = limits.receive;
    // 33 554 432 bytes at 75 000 a second round up to 448 seconds.
    options.limits.overall = kServiceAnswerDeadline;
    options.headers.set("Accept", "application/json");
    options.clock = clock;
    options.hostResolver = std::make_shared<HostResolver>(
        resolution, clock, ref.watch(dohAnswerCacheProvider), ref.watch(systemProxyTextProvider));
    auto client = HttpClient::create(std::move(options));

    // The container is passed instead of the id source, because that source is built on this very
    // client and can only be looked up at request time. The QPointer turns null once the container
    // is gone.
    client->addInterceptor(std::make_shared<SessionInterceptor>(store, expired, loginPrompt, anonymousTokenClient,
        QPointer<ProviderContainer>(&ref.container()), config.apiBaseUrl));
    // Release builds write nothing; production leaves the log out altogether.
    if (RequestLogInterceptor::isInBuild() && config.environment != AppEnvironment::production) {
        client->addInterceptor(std::make_shared<RequestLogInterceptor>());
    }
    ref.onDispose([client]() { client->close(); });
    return client;
}

bool isNetworkAvailable(const QList<platform::ConnectivityResult>& results)
{
    // One "none" outweighs the other kinds in the list.
    return !results.contains(platform::ConnectivityResult::none);
}

void buildNetworkAvailable(Ref& ref, StreamSink<bool> sink)
{
    std::shared_ptr<platform::Connectivity> connectivity = ref.watch(connectivityProvider);
    if (!connectivity) {
        sink.addError(std::make_exception_ptr(StateError(QStringLiteral("无法获取网络状态"))));
        return;
    }
    auto watch = std::make_shared<ConnectivityWatch>();
    // This object ties the connection to the provider's life: deleting it on dispose disconnects
    // the lambda, even if the connectivity object lives on.
    auto* context = new QObject();
    QObject::connect(connectivity.get(), &platform::Connectivity::changed, context,
        [sink, watch](const QList<platform::ConnectivityResult>& results) {
            watch->changeSeen = true;
            sink.add(isNetworkAvailable(results));
        });
    ref.onDispose([context]() { delete context; });
    // Asked after connecting, so that a change during the check is not missed.
    askCurrentConnectivity(connectivity, sink, watch);
}

} // namespace kestrine
