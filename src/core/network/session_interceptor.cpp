#include "core/network/session_interceptor.h"

#include "core/identity/session_expired.h"
#include "core/identity/session_learner.h"
#include "core/identity/session_store.h"
#include "core/network/api_util.h"
#include "core/network/http_url.h"
#include "core/network/network_providers.h"

#include <QLoggingCategory>

namespace kestrine {

namespace {
Q_LOGGING_CATEGORY(lcSessionInterceptor, "kestrine.network.session", QtInfoMsg)
}

SessionInterceptor::SessionInterceptor(std::shared_ptr<SessionStore> store,
    std::shared_ptr<SessionExpiredCounter> expired, std::shared_ptr<LoginPrompt> loginPrompt,
    std::shared_ptr<HttpClient> anonymousTokenClient, QPointer<ProviderContainer> container, QUrl apiBaseUrl)
    : _store(std::move(store))
    , _expired(std::move(expired))
    , _loginPrompt(std::move(loginPrompt))
    , _anonymousTokenClient(std::move(anonymousTokenClient))
    , _container(std::move(container))
    , _apiBaseUrl(std::move(apiBaseUrl))
{
}

bool SessionInterceptor::isAppAuthFailure(const Json& body)
{
    return envelopeCode(body) == QStringLiteral("401");
}

QCoro::Task<> SessionInterceptor::onRequest(HttpRequest& request)
{
    // The token belongs to the service: an address on another host gets none.
    if (!http_url::sameOrigin(request.url, _apiBaseUrl)) {
        co_return;
    }
    const qint64 account = request.account().value_or(SessionStore::kDeviceUserId);
    if (account != SessionStore::kDeviceUserId) {
        // A member's token goes only on a request for that member, and only while the member holds
        // the session: the same answer the work's own guard gets.
        if (sessionLearner().account() != account) {
            throw HttpException::accountChanged(request.url);
        }
        auto reading = _store->readTokenOf(account);
        const std::optional<QString> owned = co_await std::move(reading);
        if (!owned) {
            throw HttpException::accountChanged(request.url);
        }
        request.headers.set(kTokenHeader, owned->toUtf8());
        co_return;
    }
    // The local learner's work ends when a member signs in; a request that names no account is
    // nobody's. Either carries at most the device's anonymous token, never a member's.
    if (request.account() && sessionLearner().isSignedIn()) {
        throw HttpException::accountChanged(request.url);
    }
    auto reading = deviceToken();
    const std::optional<QString> token = co_await std::move(reading);
    if (token) {
        request.headers.set(kTokenHeader, token->toUtf8());
    }
}

Learner SessionInterceptor::sessionLearner() const
{
    return _container ? _container->read(SessionLearner::provider) : Learner::loading();
}

QCoro::Task<std::optional<QString>> SessionInterceptor::deviceToken()
{
    // A token fetched while a sign-in or a sign-out writes the store is not stored: it would replace
    // what that one stores.
    const bool settled = !_store->isChanging();
    const quint64 storeChanges = _store->changes();
    auto reading = _store->readDeviceToken();
    std::optional<QString> token = co_await std::move(reading);
    if (token) {
        co_return token;
    }
    auto readingUser = _store->readUserId();
    const std::optional<qint64> storedUser = co_await std::move(readingUser);
    if (storedUser && *storedUser != SessionStore::kDeviceUserId) {
        co_return std::nullopt;
    }
    token = co_await ensureAnonymousToken();
    if (token && settled) {
        // A sign-in that finished meanwhile keeps its session; this request still goes out with
        // the anonymous token it began with.
        auto saving = _store->saveAnonymousToken(*token, storeChanges);
        co_await std::move(saving);
    }
    co_return token;
}

QCoro::Task<std::optional<QString>> SessionInterceptor::ensureAnonymousToken()
{
    try {
        const std::shared_ptr<AnonymousIdSource> source
            = _container ? _container->read(anonymousIdSourceProvider) : nullptr;
        if (!source) {
            co_return std::nullopt;
        }
        const QString anonymousId = co_await source->getOrCreateAnonymousId();
        Json body = Json::object();
        body["anonymousId"] = anonymousId.toStdString();
        auto posting = _anonymousTokenClient->post(QStringLiteral("/auth/anonymous-token"), std::move(body));
        const HttpResponse response = co_await std::move(posting);
        const Json* data = json::find(response.data, "data");
        const Json* token = data ? json::find(*data, "token") : nullptr;
        if (envelopeCode(response.data) == QStringLiteral("200") && token && token->is_string()
            && !token->get<std::string>().empty()) {
            co_return json::toQString(token->get<std::string>());
        }
        qCDebug(lcSessionInterceptor) << "the service gave no anonymous token";
    } catch (const std::exception&) {
        qCDebug(lcSessionInterceptor) << "the anonymous token could not be fetched";
    }
    co_return std::nullopt;
}

QCoro::Task<> SessionInterceptor::onResponse(const HttpRequest& request, HttpResponse& response)
{
    if (!isAppAuthFailure(response.data)) {
        co_return;
    }
    co_await expire(request);
    throw HttpException::sessionRejected(request.url, response);
}

QCoro::Task<> SessionInterceptor::onError(const HttpRequest& request, const HttpException& error)
{
    if (error.response() && isAppAuthFailure(error.response()->data)) {
        co_await expire(request);
    }
}

QCoro::Task<> SessionInterceptor::expire(const HttpRequest& request)
{
    try {
        const std::optional<QByteArray> sent = request.headers.value(kTokenHeader);
        if (sent) {
            const std::optional<QString> stored = co_await _store->readToken();
            // Only the token that is still stored is cleared: a rejection of an older token (one
            // replaced by a sign-in since) leaves the new session alone. The session ends before
            // its token goes, so a run of the account that asks between the two finds it over
            // instead of an empty store that the next request would fill with the device's token.
            if (stored && stored->toUtf8() == *sent) {
                _expired->raise();
                co_await _store->clear();
            }
        }
    } catch (const std::exception&) {
        qCDebug(lcSessionInterceptor) << "the rejected session could not be cleared";
    }
    _loginPrompt->trigger();
}

} // namespace kestrine
