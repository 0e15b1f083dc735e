/*
 * Turns each study operation into an HttpRequest and passes it to send, which races the transfer
 * against the receive limit. Operations with placeholders go through expandPath first, so a
 * missing parameter stops them before anything is sent. The response comes back as it arrived; a
 * transfer that outlasts the limit becomes an HttpException instead.
 */
#include "features/study/data/mobile_api.h"

#include "core/async/clock.h"
#include "core/async/with_timeout.h"
#include "core/errors/app_failure.h"
#include "core/network/http_client.h"
#include "core/network/http_exception.h"
#include "core/network/http_url.h"
#include "core/text/encoding.h"

namespace kestrine {

namespace {

const QString kMissingPathParameter = QStringLiteral("Missing path parameter");

HttpRequest mobileRequest(const char* method, QString path)
{
    HttpRequest request;
    request.method = method;
    request.path = std::move(path);
    return request;
}

} // namespace

MobileApi::MobileApi(std::shared_ptr<HttpClient> client, std::shared_ptr<Clock> clock)
    : _client(std::move(client))
    , _clock(std::move(clock))
{
}

// Each parameter replaces every occurrence of its own placeholder: "taskId" with "42" turns
// "/tasks/{taskId}" into "/tasks/42". A name the template does not contain changes nothing and
// raises no error.
QString MobileApi::expandPath(const QString& pathTemplate, const PathParams& path)
{
    QString expanded = pathTemplate;
    for (const auto& [name, value] : path) {
        expanded.replace(QLatin1Char('{') + name + QLatin1Char('}'), text::encodeUriComponent(value));
    }
    // A brace still present means no parameter filled that placeholder; "/tasks/{taskId}" with an
    // empty list ends here.
    if (expanded.contains(QLatin1Char('{'))) {
        throw ArgumentError(kMissingPathParameter);
    }
    return expanded;
}

// Parameters are taken by value because the coroutine outlives the call expression; a reference to
// a caller's temporary would dangle after the first suspension. An ArgumentError from expandPath
// reaches the caller when it awaits the task.
QCoro::Task<HttpResponse> MobileApi::annotations(PathParams path, Json query)
{
    HttpRequest request = mobileRequest("GET", expandPath(QStringLiteral("/articles/{id}/annotations"), path));
    request.query = std::move(query);
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> MobileApi::task(PathParams path)
{
    HttpRequest request = mobileRequest("GET", expandPath(QStringLiteral("/tasks/{taskId}"), path));
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> MobileApi::parseWord(MultipartForm form)
{
    HttpRequest request = mobileRequest("POST", QStringLiteral("/articles/import/word"));
    request.body = std::move(form);
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> MobileApi::parsePdf(MultipartForm form)
{
    HttpRequest request = mobileRequest("POST", QStringLiteral("/articles/import/pdf"));
    request.body = std::move(form);
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> MobileApi::crawl(Json body)
{
    HttpRequest request = mobileRequest("POST", QStringLiteral("/articles/crawl"));
    request.body = std::move(body);
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> MobileApi::startAnalysis(PathParams path)
{
    HttpRequest request = mobileRequest("POST", expandPath(QStringLiteral("/v1/mobile/articles/{id}/analyze"), path));
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> MobileApi::importText(Json body)
{
    HttpRequest request = mobileRequest("POST", QStringLiteral("/articles/import/text"));
    request.body = std::move(body);
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> MobileApi::send(HttpRequest request)
{
    // The transfer's own receive limit replaces the shared client's shorter one, so a long parse is
    // not cut off by it and an abandoned transfer still ends by itself; the limit callers see is
    // measured on the injectable clock.
    request.limits.receive = std::chrono::milliseconds(kReceiveLimit);
    // Built before the request is moved into the transfer, and used only to name the address in a
    // timeout error.
    const QUrl url = http_url::join(_client->options().baseUrl, request.path, request.query);
    const std::chrono::milliseconds limit(kReceiveLimit);
    QCoro::Task<HttpResponse> transfer = _client->send(std::move(request));
    QCoro::Task<std::optional<HttpResponse>> raced = withTimeout(std::move(transfer), _clock, limit);
    auto answer = co_await std::move(raced);
    // An empty answer means the limit passed first. The user name and password are taken off the
    // address so they do not end up in the error.
    if (!answer) {
        throw HttpException::timeout(HttpErrorKind::receiveTimeout, url.adjusted(QUrl::RemoveUserInfo), limit);
    }
    co_return std::move(*answer);
}

} // namespace kestrine
