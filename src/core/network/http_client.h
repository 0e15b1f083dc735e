#pragma once

#include "core/async/clock.h"
#include "core/network/http_exception.h"
#include "core/network/http_interceptor.h"
#include "core/network/http_types.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace kestrine {

class HostResolver;

struct HttpClientOptions {
    // Every client states how much of an answer it takes: there is no "no cap".
    explicit HttpClientOptions(qint64 maxBodyBytes)
        : maxBodyBytes(maxBodyBytes)
    {
    }

    // Paths are appended to this as text ("https://host/api" + "/auth/login").
    QString baseUrl;
    TransferLimits limits;
    // Sent with every request unless the request sets the same header.
    HttpHeaders headers;
    // The clock the time limits run on; none means the system's.
    std::shared_ptr<Clock> clock;
    // Our own host resolution with its fallbacks; none means the system's resolution only.
    std::shared_ptr<HostResolver> hostResolver;
    // Qt copies a request's headers to a redirect's target, so redirects stay within the origin
    // unless the client's requests carry nothing that belongs to one host. A request sent to an
    // address of our own lookup never leaves it.
    bool redirectsLeaveOrigin = false;
    // A body longer than this many bytes fails the request (HttpException::isBodyTooLarge) as soon
    // as it passes the bound, whether it is kept in memory or saved to a file; a request may state
    // its own (HttpRequest::maxBodyBytes).
    qint64 maxBodyBytes;
};

// An answer's body up to this size is decoded (JSON read, or text made) on the thread that awaits
// it; a larger one on the thread pool. Reading JSON takes about a millisecond for each 64 KiB, and an
// answer may hold 32 MiB: the interface's thread would stand still for a good part of a second.
inline constexpr qsizetype kDecodeOnCallerBytes = 64 * 1024;

// An HTTP client: joins paths to its base URL, sends JSON or multipart bodies, decodes JSON
// answers, applies its time limits and runs its interceptors. Answers with a status outside
// 200-299 fail with a "bad response" HttpException that carries them. It keeps no cookies.
class HttpClient final : public std::enable_shared_from_this<HttpClient> {
public:
    static std::shared_ptr<HttpClient> create(HttpClientOptions options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpClientOptions& options() { return _options; }
    const HttpClientOptions& options() const { return _options; }
    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);

    QCoro::Task<HttpResponse> get(QString path, Json query = Json::object());
    // A null body sends none; anything else is sent as JSON.
    QCoro::Task<HttpResponse> post(QString path, Json body = Json(), Json query = Json::object());
    QCoro::Task<HttpResponse> put(QString path, Json body = Json(), Json query = Json::object());
    QCoro::Task<HttpResponse> patch(QString path, Json body = Json(), Json query = Json::object());
    QCoro::Task<HttpResponse> del(QString path, Json body = Json(), Json query = Json::object());
    QCoro::Task<HttpResponse> postMultipart(QString path, MultipartForm form, Json query = Json::object());
    // Saves the body of a GET at `filePath`; the file is replaced only when the whole body arrived.
    QCoro::Task<HttpResponse> download(
        QString pathOrUrl, QString filePath, ProgressCallback onProgress = {}, Json query = Json::object());
    QCoro::Task<HttpResponse> send(HttpRequest request);

    // Later calls fail with a "request cancelled" error; calls under way finish.
    void close();
    bool isClosed() const { return _closed || (_through && _through->isClosed()); }

private:
    // Only the account guard states an account on requests: its client is the only way a member's
    // token goes on one.
    friend class AccountGuard;
    // The token's own tests state accounts the guard would not (tests/support).
    friend struct HttpClientInTests;

    explicit HttpClient(HttpClientOptions options);
    // A client that sends through this one and states `account` on each of its requests that names
    // none. With `stillCurrent`, asked before each request goes out: once it says no, the view sends
    // nothing more (HttpException::accountChanged). Closing it closes this view only.
    std::shared_ptr<HttpClient> forAccount(qint64 account, std::function<bool()> stillCurrent = {});
    QCoro::Task<HttpResponse> perform(const HttpRequest& request);
    QNetworkReply* start(const HttpRequest& request, QNetworkRequest& networkRequest);
    QNetworkAccessManager& manager();
    const std::shared_ptr<Clock>& clock();

    HttpClientOptions _options;
    std::vector<std::shared_ptr<HttpInterceptor>> _interceptors;
    std::unique_ptr<QNetworkAccessManager> _manager;
    bool _closed = false;
    // Set on a view made by forAccount: its requests go through this client, for that account.
    std::shared_ptr<HttpClient> _through;
    std::optional<qint64> _account;
    std::function<bool()> _stillCurrent;
};

// A client without token, interceptors or fallback resolution, for the callers that talk to the
// service's web host or to other sites (anonymous token, captcha check, update check, web pages).
// It takes answers of `maxBodyBytes` at most; its time limits run on `clock` (the system's when
// none is given).
std::shared_ptr<HttpClient> createPlainHttpClient(QString baseUrl, TransferLimits limits, qint64 maxBodyBytes,
    HttpHeaders headers = {}, std::shared_ptr<Clock> clock = nullptr);

} // namespace kestrine
