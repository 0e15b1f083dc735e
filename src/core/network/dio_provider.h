#pragma once

#include "core/network/host_resolution.h"
#include "core/network/http_client.h"
#include "core/providers/providers.h"

#include <memory>

namespace kestrine {

// The time limits of the shared client; the anonymous-token client has the same connect and
// receive limits and no send limit.
struct HttpLimits {
    std::chrono::milliseconds connect{15000};
    std::chrono::milliseconds send{30000};
    std::chrono::milliseconds receive{30000};
};

inline const Provider<HttpLimits> httpLimitsProvider([](Ref&) { return HttpLimits(); });
inline const Provider<HostResolutionSettings> hostResolutionSettingsProvider(
    [](Ref&) { return HostResolutionSettings::defaults(); });

std::shared_ptr<HttpClient> createSharedHttpClient(Ref& ref);

// The one client of every call to the service's API: base URL, time limits, "Accept: JSON", host
// resolution with DNS-over-HTTPS fallback, the session interceptor and, outside production, the
// request log. Closed when the container is disposed.
inline const Provider<std::shared_ptr<HttpClient>> dioProvider(createSharedHttpClient);

// A client without token, interceptors or fallback resolution, for the callers that talk to the
// service's web host or to other sites (anonymous token, captcha check, update check, web pages).
// Its time limits run on `clock` (the system's when none is given).
std::shared_ptr<HttpClient> createPlainHttpClient(
    QString baseUrl, TransferLimits limits, HttpHeaders headers = {}, std::shared_ptr<Clock> clock = nullptr);

} // namespace kestrine
