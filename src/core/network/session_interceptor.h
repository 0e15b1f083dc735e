#pragma once

#include "core/network/http_client.h"
#include "core/network/http_interceptor.h"

#include <QPointer>
#include <QUrl>

#include <memory>

namespace kestrine {

class LoginPrompt;
class ProviderContainer;
class SessionExpiredCounter;
class SessionStore;

// Puts the session token on every request to the service ("satoken"), fetching an anonymous token
// for the device when none is stored, and turns a body with `code` "401" into a failed call that
// expires the stored session and asks for the login prompt. A request that states its account goes
// out only with that account's token; when the store holds another's, or none, it fails unsent
// (HttpException::accountChanged).
class SessionInterceptor final : public HttpInterceptor {
public:
    static constexpr const char* kTokenHeader = "satoken";

    SessionInterceptor(std::shared_ptr<SessionStore> store, std::shared_ptr<SessionExpiredCounter> expired,
        std::shared_ptr<LoginPrompt> loginPrompt, std::shared_ptr<HttpClient> anonymousTokenClient,
        QPointer<ProviderContainer> container, QUrl apiBaseUrl);

    QCoro::Task<> onRequest(HttpRequest& request) override;
    QCoro::Task<> onResponse(const HttpRequest& request, HttpResponse& response) override;
    QCoro::Task<> onError(const HttpRequest& request, const HttpException& error) override;

    // A decoded body whose `code`, as text, is "401".
    static bool isAppAuthFailure(const Json& body);

private:
    QCoro::Task<std::optional<QString>> ensureAnonymousToken();
    // The token of `account`, or none. The device's own account (the anonymous user) gets a fresh
    // anonymous token when nothing is stored, as a request of nobody's would.
    QCoro::Task<std::optional<QString>> tokenOf(qint64 account);
    QCoro::Task<> expire(const HttpRequest& request);

    std::shared_ptr<SessionStore> _store;
    std::shared_ptr<SessionExpiredCounter> _expired;
    std::shared_ptr<LoginPrompt> _loginPrompt;
    std::shared_ptr<HttpClient> _anonymousTokenClient;
    QPointer<ProviderContainer> _container;
    QUrl _apiBaseUrl;
};

} // namespace kestrine
