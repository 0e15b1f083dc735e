#pragma once

#include "core/network/anonymous_id_source.h"
#include "core/network/doh_resolver.h"
#include "core/network/host_resolution.h"
#include "core/network/http_client.h"
#include "core/network/system_proxy.h"
#include "core/providers/providers.h"
#include "platform/connectivity.h"

#include <QList>

#include <functional>
#include <memory>

namespace kestrine {

// The time limits of the shared client; the anonymous-token client has the same connect and
// receive limits and no send limit.
struct HttpLimits {
    std::chrono::milliseconds connect { 15000 };
    std::chrono::milliseconds send { 30000 };
    std::chrono::milliseconds receive { 30000 };
};

// The largest answer the shared client takes. The service answers in JSON (lists, notes, a book's
// chapter, the text of a parsed document) far below this; a request that carries more states its own
// bound (an attachment's download, a note's content).
inline constexpr qint64 kMaxServiceAnswerBytes = qint64(32) << 20;
inline constexpr std::chrono::milliseconds kServiceAnswerDeadline = downloadDeadlineFor(kMaxServiceAnswerBytes);
// The anonymous-token answer is one token in the service's envelope.
inline constexpr qint64 kMaxAnonymousTokenAnswerBytes = qint64(64) << 10;
inline constexpr std::chrono::milliseconds kAnonymousTokenDeadline = downloadDeadlineFor(kMaxAnonymousTokenAnswerBytes);

inline const Provider<HttpLimits> httpLimitsProvider([](Ref&) { return HttpLimits(); });
inline const Provider<HostResolutionSettings> hostResolutionSettingsProvider(
    [](Ref&) { return HostResolutionSettings::defaults(); });

// The DNS-over-HTTPS answers of this container's clients; a fresh container starts empty.
inline const Provider<std::shared_ptr<DohAnswerCache>> dohAnswerCacheProvider(
    [](Ref&) { return std::make_shared<DohAnswerCache>(); });

// The system proxy as the platform reported it at start-up; only quoted in failure messages.
inline const Provider<std::shared_ptr<SystemProxyText>> systemProxyTextProvider(
    [](Ref&) { return std::make_shared<SystemProxyText>(); });

std::shared_ptr<HttpClient> createSharedHttpClient(Ref& ref);

// The one client of every call to the service's API: base URL, time limits on the injected clock,
// "Accept: JSON", host resolution with DNS-over-HTTPS fallback, the session interceptor and,
// outside production, the request log. Closed when the container is disposed.
inline const Provider<std::shared_ptr<HttpClient>> dioProvider(createSharedHttpClient);

// The device's anonymous id, which the session interceptor reads at request time. The account
// repository that answers it stands above this layer (it is itself built on the shared client):
// the application wires it in once, when the library loads (`answerAnonymousIdWith`, called by
// app/session_wiring.cpp), and the provider is built by calling it with its own `Ref`. A null
// source (also before that) means no anonymous token is fetched.
using AnonymousIdSourceBuilder = std::function<std::shared_ptr<AnonymousIdSource>(Ref&)>;
void answerAnonymousIdWith(AnonymousIdSourceBuilder builder);
std::shared_ptr<AnonymousIdSource> buildAnonymousIdSource(Ref& ref);
inline const Provider<std::shared_ptr<AnonymousIdSource>> anonymousIdSourceProvider(buildAnonymousIdSource);

// Whether a list of active connection kinds counts as a network: yes unless it holds "none" (an
// empty list counts as available).
bool isNetworkAvailable(const QList<platform::ConnectivityResult>& results);

void buildNetworkAvailable(Ref& ref, StreamSink<bool> sink);

// Whether the machine has a network: the platform's current answer, then each change it reports.
// Loading until the first answer; an error when the platform check fails or there is no platform
// service. Kept for the run once first used.
inline const StreamProvider<bool> networkAvailableProvider(buildNetworkAvailable);

} // namespace kestrine
