#pragma once

#include "core/identity/learner.h"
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

// Puts the session token on every request to the service ("satoken") and turns a body with `code`
// "401" into a failed call that expires the stored session and asks for the login prompt. A member's
// token goes only on a request that states that member's account, while the member holds the
// session (`SessionLearner`) and the store holds the member's token; otherwise the request
// fails unsent (HttpException::accountChanged). Any other request (the device's own, or one that
// states no account) carries at most the device's anonymous token, fetched when nothing is stored:
// work that forgets its account is answered as nobody's.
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
    // The device's anonymous token: the stored one, or a fresh one when nothing is stored; none while
    // a member's session is stored.
    QCoro::Task<std::optional<QString>> deviceToken();
    Learner sessionLearner() const;
    QCoro::Task<> expire(const HttpRequest& request);

    std::shared_ptr<SessionStore> _store;
    std::shared_ptr<SessionExpiredCounter> _expired;
    std::shared_ptr<LoginPrompt> _loginPrompt;
    std::shared_ptr<HttpClient> _anonymousTokenClient;
    QPointer<ProviderContainer> _container;
    QUrl _apiBaseUrl;
};

} // namespace kestrine
