/*
 * Sends HTTP requests through Qt and returns their answers as coroutines. The verb methods fill in
 * a request and pass it to one send path, which adds the client's defaults, runs the interceptors,
 * has the request performed and shows the outcome to the interceptors again. Performing means
 * resolving the host, starting the Qt request, watching the transfer and then decoding the body or
 * committing the download. Failures of the transfer, the decoding and the status become
 * HttpException. A client made for an account does none of this itself but forwards to the client
 * it came from.
 */
#include "core/network/http_client.h"

#include "core/async/run_on_worker.h"
#include "core/errors/error_text.h"
#include "core/network/host_resolution.h"
#include "core/network/http_url.h"
#include "core/network/transfer.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSaveFile>

namespace kestrine {

namespace {

// Parameters and letter case do not matter: "Application/JSON; charset=utf-8" is cut to
// "application/json". The suffix test also admits types such as "application/problem+json".
bool isJsonMime(const std::optional<QByteArray>& contentType)
{
    if (!contentType) {
        return false;
    }
    const QByteArray mime = contentType->split(';').first().trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

// Quotes in a Content-Disposition value are percent-encoded, as browsers do.
QByteArray dispositionText(const QString& text)
{
    // Line breaks are encoded too, because a raw one would end the header line in the middle of
    // the name. A name a"b becomes a%22b.
    QByteArray bytes = text.toUtf8();
    bytes.replace("\r", "%0D").replace("\n", "%0A").replace("\"", "%22");
    return bytes;
}

// Twelve random bytes give 24 hex digits, which makes it very unlikely that a part's own data
// contains the boundary.
QByteArray randomBoundary()
{
    QByteArray bytes(12, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = char(QRandomGenerator::global()->bounded(256));
    }
    return "kestrine-boundary-" + bytes.toHex();
}

// Returns an object the caller must take over, and sets `contentType` to a value naming the same
// boundary, without which a server cannot split the parts. Until the release at the end the
// unique_ptr owns everything, so a throw halfway frees the form and the files opened so far.
QHttpMultiPart* buildMultipart(const MultipartForm& form, QByteArray& contentType)
{
    auto multi = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    const QByteArray boundary = randomBoundary();
    multi->setBoundary(boundary);
    contentType = "multipart/form-data; boundary=" + boundary;
    for (const MultipartPart& part : form) {
        QHttpPart httpPart;
        QByteArray disposition = "form-data; name=\"" + dispositionText(part.name) + '"';
        if (part.fileName) {
            disposition += "; filename=\"" + dispositionText(*part.fileName) + '"';
        }
        httpPart.setRawHeader("Content-Disposition", disposition);
        if (!part.contentType.isEmpty()) {
            httpPart.setRawHeader("Content-Type", part.contentType.toUtf8());
        }
        if (!part.filePath.isEmpty()) {
            // QHttpPart does not own its device, and Qt reads the file while sending. As a child
            // of the form, the file stays open exactly as long as the form exists.
            auto* file = new QFile(part.filePath, multi.get());
            if (!file->open(QIODevice::ReadOnly)) {
                throw HttpException::localFile(QStringLiteral("Cannot read the file \"%1\": %2")
                                                   .arg(QFileInfo(part.filePath).fileName(), file->errorString()));
            }
            httpPart.setBodyDevice(file);
        } else {
            httpPart.setBody(part.data);
        }
        multi->append(httpPart);
    }
    return multi.release();
}

// A success whose body Qt could not unpack: a gzip or deflate body that does not inflate is a content
// error with the status of the answer it came in (Qt 6.4: 299 with 200).
bool isUndecodable(const TransferOutcome& outcome)
{
    const int error = outcome.error;
    // The 2xx condition matters because Qt uses the same error range for refused requests: a 404
    // arrives as error 203 and is a proper answer, while error 299 with status 200 is a broken
    // body.
    return !outcome.undecodable.isEmpty()
        || (outcome.statusCode >= 200 && outcome.statusCode <= 299 && error >= 201 && error <= 299);
}

// Decides whether perform returns to the service's status or reports a transport failure. A 404
// (Qt error 203) and a 500 (Qt error 401) are answers; a refused connection has no status and is
// not. Nor is a blocked redirect, although it has a status, because its error code lies outside
// both ranges.
bool isAnswer(const TransferOutcome& outcome)
{
    if (outcome.statusCode <= 0 || outcome.timedOut || outcome.bodyTooLarge || outcome.bodyCut
        || !outcome.sinkError.isEmpty() || isUndecodable(outcome)) {
        return false;
    }
    const int error = outcome.error;
    // Content and server errors still carry the service's answer; transport errors do not.
    return error == QNetworkReply::NoError || (error >= 201 && error <= 299) || (error >= 401 && error <= 499);
}

// Call it only for an outcome that isAnswer turned down. The outcome's own flags are checked
// before Qt's error code, so a transfer marked as timed out is reported as a timeout whatever code
// the reply ended with.
HttpException transportError(const TransferOutcome& outcome, const QUrl& url)
{
    if (outcome.timedOut) {
        return HttpException::timeout(*outcome.timedOut, url, outcome.expiredLimit);
    }
    if (outcome.bodyTooLarge) {
        return HttpException::bodyTooLarge(url);
    }
    if (!outcome.sinkError.isEmpty()) {
        return HttpException::localFile(QStringLiteral("Cannot write the downloaded file: ") + outcome.sinkError, url);
    }
    if (isUndecodable(outcome)) {
        return HttpException::undecodable(
            url, outcome.undecodable.isEmpty() ? outcome.errorString : outcome.undecodable);
    }
    if (outcome.bodyCut) {
        return HttpException::bodyCut(url);
    }
    switch (outcome.error) {
    case QNetworkReply::TooManyRedirectsError:
        return HttpException::tooManyRedirects(url);
    case QNetworkReply::OperationCanceledError:
        return HttpException(HttpErrorKind::cancel, QStringLiteral("The request was cancelled."), url);
    // The status and headers of the redirecting answer go along when there are any, so a caller
    // can still see what the server said.
    case QNetworkReply::InsecureRedirectError: {
        std::optional<HttpResponse> answer;
        if (outcome.statusCode > 0) {
            answer.emplace();
            answer->statusCode = outcome.statusCode;
            answer->url = url.adjusted(QUrl::RemoveUserInfo);
            answer->headers = outcome.headers;
        }
        return HttpException(HttpErrorKind::badResponse,
            QStringLiteral("The answer of %1 redirects to another origin, which is not followed.").arg(url.host()), url,
            std::move(answer));
    }
    case QNetworkReply::SslHandshakeFailedError:
        // Without a listed certificate error there is no reason to name, and the failed handshake
        // is reported as a connection error instead.
        if (!outcome.sslErrors.isEmpty()) {
            QStringList reasons;
            for (const QSslError& error : outcome.sslErrors) {
                reasons.append(error.errorString());
            }
            return HttpException(HttpErrorKind::badCertificate,
                QStringLiteral("The certificate of %1 was not accepted: %2")
                    .arg(url.host(), reasons.join(QStringLiteral("; "))),
                url);
        }
        return HttpException(HttpErrorKind::connectionError, outcome.errorString, url);
    default:
        break;
    }
    if (outcome.error >= QNetworkReply::ProtocolUnknownError && outcome.error <= QNetworkReply::ProtocolFailure) {
        return HttpException(HttpErrorKind::unknown, outcome.errorString, url);
    }
    return HttpException(HttpErrorKind::connectionError, outcome.errorString, url);
}

// An empty body, as with a 204, gives a null value, and a body not declared as JSON becomes a JSON
// string of its text. Only a body that claims to be JSON and does not parse is an error.
Json decodeBody(const HttpResponse& response, const QUrl& url)
{
    if (response.body.isEmpty()) {
        return Json();
    }
    if (!isJsonMime(response.header("content-type"))) {
        return Json(response.text().toStdString());
    }
    try {
        return json::parse(response.body);
    } catch (const std::exception&) {
        throw HttpException::notJson(url);
    }
}

// The answer's body as JSON (or text): a large one on the thread pool, so that the thread awaiting
// it (the interface's) goes on meanwhile.
QCoro::Task<Json> decodeAnswer(HttpResponse response, QUrl url)
{
    // A body of exactly this size is still decoded on the calling thread, where handing it over
    // would be the extra step.
    if (response.body.size() <= kDecodeOnCallerBytes) {
        co_return decodeBody(response, url);
    }
    // The lambda owns the response and a copy of the address, so the worker thread does not touch
    // this coroutine's data.
    auto decoding = runOnWorker([response = std::move(response), url] { return decodeBody(response, url); });
    co_return co_await std::move(decoding);
}

// Gives nothing when there is no deadline, and otherwise at least 1 ms: a remainder of 0 or -20 ms
// becomes 1 ms. An expired deadline is therefore not visible in the result, and perform tests for
// it separately.
std::optional<std::chrono::milliseconds> remainingOf(const ClockDeadline& deadline)
{
    const auto remaining = deadline.remaining();
    return remaining ? std::optional(std::max(*remaining, std::chrono::milliseconds(1))) : std::nullopt;
}

} // namespace

std::shared_ptr<HttpClient> createPlainHttpClient(
    QString baseUrl, TransferLimits limits, qint64 maxBodyBytes, HttpHeaders headers, std::shared_ptr<Clock> clock)
{
    HttpClientOptions options(maxBodyBytes);
    options.clock = std::move(clock);
    options.baseUrl = std::move(baseUrl);
    options.limits = limits;
    options.headers = std::move(headers);
    // No token and no pinned address: a download may move to another host, as browsers let it.
    options.redirectsLeaveOrigin = true;
    return HttpClient::create(std::move(options));
}

// Clients must be owned by a shared_ptr, because send and forAccount call shared_from_this, which
// throws on an object without such an owner.
std::shared_ptr<HttpClient> HttpClient::create(HttpClientOptions options)
{
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(options)));
}

HttpClient::HttpClient(HttpClientOptions options)
    : _options(std::move(options))
{
}

HttpClient::~HttpClient() = default;

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor)
{
    _interceptors.push_back(std::move(interceptor));
}

// Sets a flag and aborts nothing. Later calls to send fail as cancelled, including those that
// arrive through an account's view, since the view forwards to this client.
void HttpClient::close()
{
    _closed = true;
}

// The system clock is created on first need and stored in the options, so later calls use the same
// one.
const std::shared_ptr<Clock>& HttpClient::clock()
{
    if (!_options.clock) {
        _options.clock = std::make_shared<SystemClock>();
    }
    return _options.clock;
}

// Created by the first request that is actually started here; an account's view forwards its
// requests and needs none. With auto-delete off, Qt does not delete a finished reply, which can
// still be read after it ends.
QNetworkAccessManager& HttpClient::manager()
{
    if (!_manager) {
        _manager = std::make_unique<QNetworkAccessManager>();
        _manager->setAutoDeleteReplies(false);
    }
    return *_manager;
}

QCoro::Task<HttpResponse> HttpClient::get(QString path, Json query)
{
    HttpRequest request;
    request.path = std::move(path);
    request.query = std::move(query);
    auto sending = send(std::move(request));
    co_return co_await std::move(sending);
}

namespace {
HttpRequest withJsonBody(QByteArray method, QString path, Json body, Json query)
{
    HttpRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.query = std::move(query);
    // A null value means no body at all and is not sent as the text "null". An empty object is a
    // body and goes out as "{}".
    if (!body.is_null()) {
        request.body = std::move(body);
    }
    return request;
}
} // namespace

QCoro::Task<HttpResponse> HttpClient::post(QString path, Json body, Json query)
{
    auto sending = send(withJsonBody("POST", std::move(path), std::move(body), std::move(query)));
    co_return co_await std::move(sending);
}

QCoro::Task<HttpResponse> HttpClient::put(QString path, Json body, Json query)
{
    auto sending = send(withJsonBody("PUT", std::move(path), std::move(body), std::move(query)));
    co_return co_await std::move(sending);
}

QCoro::Task<HttpResponse> HttpClient::patch(QString path, Json body, Json query)
{
    auto sending = send(withJsonBody("PATCH", std::move(path), std::move(body), std::move(query)));
    co_return co_await std::move(sending);
}

QCoro::Task<HttpResponse> HttpClient::del(QString path, Json body, Json query)
{
    auto sending = send(withJsonBody("DELETE", std::move(path), std::move(body), std::move(query)));
    co_return co_await std::move(sending);
}

// The form's files are not opened yet. That happens in start, after the interceptors and the host
// lookup, so an unreadable file is reported only then.
QCoro::Task<HttpResponse> HttpClient::postMultipart(QString path, MultipartForm form, Json query)
{
    HttpRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.query = std::move(query);
    request.body = std::move(form);
    auto sending = send(std::move(request));
    co_return co_await std::move(sending);
}

// Naming a file makes perform write the body there instead of decoding it, so the returned
// response carries no decoded data on success.
QCoro::Task<HttpResponse> HttpClient::download(
    QString pathOrUrl, QString filePath, ProgressCallback onProgress, Json query)
{
    HttpRequest request;
    request.path = std::move(pathOrUrl);
    request.query = std::move(query);
    request.saveToFile = std::move(filePath);
    request.onReceiveProgress = std::move(onProgress);
    auto sending = send(std::move(request));
    co_return co_await std::move(sending);
}

// The view holds a reference to this client and keeps it alive. It copies the options as they are
// now but not the interceptors; requests use this client's, because the view's send hands them
// over.
std::shared_ptr<HttpClient> HttpClient::forAccount(qint64 account, std::function<bool()> stillCurrent)
{
    std::shared_ptr<HttpClient> view(new HttpClient(_options));
    view->_through = shared_from_this();
    view->_account = account;
    view->_stillCurrent = std::move(stillCurrent);
    return view;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    // The client stays alive until this call has finished, even when its provider goes away.
    auto self = shared_from_this();
    if (_closed) {
        throw HttpException(HttpErrorKind::cancel, QStringLiteral("The HTTP client has been closed."));
    }
    if (_through) {
        // Asked once for each request, just before it is forwarded. A change of account during the
        // transfer is not noticed here.
        if (_stillCurrent && !_stillCurrent()) {
            throw HttpException::accountChanged(http_url::join(_options.baseUrl, request.path, request.query));
        }
        // A number already set is kept, so with a view made from another view the one called first
        // decides.
        if (!request._account) {
            request._account = _account;
        }
        auto sending = _through->send(std::move(request));
        co_return co_await std::move(sending);
    }
    request.url = http_url::join(_options.baseUrl, request.path, request.query);
    // A limit set on the request wins over the client's, each on its own: a request that sets only
    // receive to 60 s still takes connect, send and overall from the options.
    if (!request.limits.connect) {
        request.limits.connect = _options.limits.connect;
    }
    if (!request.limits.send) {
        request.limits.send = _options.limits.send;
    }
    if (!request.limits.receive) {
        request.limits.receive = _options.limits.receive;
    }
    if (!request.limits.overall) {
        request.limits.overall = _options.limits.overall;
    }
    if (!request.maxBodyBytes) {
        request.maxBodyBytes = _options.maxBodyBytes;
    }
    // The same rule for headers: the client's value is added only where the request has none of
    // that name.
    for (const auto& [name, value] : _options.headers.entries()) {
        if (!request.headers.contains(name)) {
            request.headers.set(name, value);
        }
    }
    // A copy, so that an interceptor added while this request is waiting neither disturbs the
    // loops below nor sees half of the exchange.
    const auto interceptors = _interceptors;

    std::exception_ptr failure;
    try {
        for (const auto& interceptor : interceptors) {
            co_await interceptor->onRequest(request);
        }
    } catch (const HttpException&) {
        failure = std::current_exception();
    } catch (...) {
        failure = std::make_exception_ptr(
            HttpException(HttpErrorKind::unknown, errorText(std::current_exception()), request.url));
    }
    // A request refused by an interceptor is never sent, and no onError is called for it, not even
    // on the interceptors that had already passed it.
    if (failure) {
        std::rethrow_exception(failure);
    }

    std::optional<HttpResponse> response;
    // The failure is stored and dealt with after the try block, because C++ does not allow
    // co_await inside a catch handler.
    std::optional<HttpException> error;
    try {
        response = co_await perform(request);
    } catch (const HttpException& e) {
        error = e;
    } catch (...) {
        error = HttpException(HttpErrorKind::unknown, errorText(std::current_exception()), request.url);
    }
    if (error) {
        // All interceptors are told in the order they were added. If one throws from onError, its
        // exception reaches the caller in place of the original and the later ones are not told.
        for (const auto& interceptor : interceptors) {
            co_await interceptor->onError(request, *error);
        }
        throw *error;
    }
    std::optional<HttpException> rejection;
    // Declared outside the loop so that it still names the refusing interceptor afterwards. With
    // three interceptors and a throw from the second, it stays at 1 and only the third (index 2)
    // gets onError; the first has already accepted the answer. An exception of another type is not
    // caught here and goes straight to the caller.
    size_t rejectedBy = 0;
    try {
        for (; rejectedBy < interceptors.size(); ++rejectedBy) {
            co_await interceptors[rejectedBy]->onResponse(request, *response);
        }
    } catch (const HttpException& e) {
        rejection = e;
    }
    if (rejection) {
        // The later interceptors never see the refused answer, only the failure it became.
        for (size_t i = rejectedBy + 1; i < interceptors.size(); ++i) {
            co_await interceptors[i]->onError(request, *rejection);
        }
        throw *rejection;
    }
    co_return std::move(*response);
}

// Turns the request's body into what Qt sends and starts the transfer. It may still add headers to
// `networkRequest`, so those of the request must already be on it.
QNetworkReply* HttpClient::start(const HttpRequest& request, QNetworkRequest& networkRequest)
{
    QByteArray bytes;
    QByteArray contentType;
    QHttpMultiPart* multipart = nullptr;
    if (const auto* body = std::get_if<Json>(&request.body)) {
        bytes = json::dump(*body);
        contentType = "application/json";
    } else if (const auto* raw = std::get_if<RawBody>(&request.body)) {
        bytes = raw->bytes;
        contentType = raw->contentType;
    } else if (const auto* form = std::get_if<MultipartForm>(&request.body)) {
        multipart = buildMultipart(*form, contentType);
    }
    // A Content-Type given by the caller has been copied by perform and is left as it is.
    if (!contentType.isEmpty() && !request.headers.contains("content-type")) {
        networkRequest.setRawHeader("Content-Type", contentType);
    }
    QNetworkReply* reply = nullptr;
    if (multipart) {
        reply = manager().sendCustomRequest(networkRequest, request.method, multipart);
        // Qt does not take over the form, and it must outlive the upload. As a child of the reply
        // it is deleted together with it, and its open files go with the form.
        multipart->setParent(reply);
    } else if (std::holds_alternative<std::monostate>(request.body)) {
        // A POST, PUT or PATCH without a body still says so ("Content-Length: 0"): without it a
        // server may wait for a body until its read times out.
        if (request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
            networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, 0);
        }
        reply = request.method == "GET" ? manager().get(networkRequest)
                                        : manager().sendCustomRequest(networkRequest, request.method);
    } else {
        reply = manager().sendCustomRequest(networkRequest, request.method, bytes);
    }
    return reply;
}

// One attempt, without interceptors. The steps build on each other: the lookup decides the address
// and the redirect rule, the output file is opened before anything is sent, and the status is
// judged only after the body has been dealt with.
QCoro::Task<HttpResponse> HttpClient::perform(const HttpRequest& request)
{
    const QUrl url = request.url;
    // Qt's manager also serves other schemes, such as local files, and a download accepts a whole
    // address, so everything but http and https stops here.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        throw HttpException(
            HttpErrorKind::unknown, QStringLiteral("Not an HTTP address: ") + url.toString(QUrl::RemoveUserInfo), url);
    }
    // One limit covers both the host lookup and the connection: with 15 s allowed and 4 s spent on
    // the lookup, 11 s remain for connecting.
    const ClockDeadline deadline
        = request.limits.connect ? ClockDeadline(clock(), *request.limits.connect) : ClockDeadline();

    // Only `target` may get the numeric address. Errors, the response and the certificate check
    // keep using `url` with the real name.
    QUrl target = url;
    bool pinned = false;
    if (_options.hostResolver) {
        auto resolving = _options.hostResolver->resolve(
            url, deadline, request.limits.connect.value_or(std::chrono::milliseconds(0)));
        const ResolvedHost resolved = co_await std::move(resolving);
        if (resolved.pinnedAddress) {
            target.setHost(resolved.pinnedAddress->toString());
            pinned = true;
        }
    }

    QNetworkRequest networkRequest(target);
    // Qt carries every header of ours (the session token, and on a pinned address the Host header
    // and the name the certificate is checked against) to a redirect's target. The origin is the one
    // actually connected to: on a pinned address that is the address itself, so a redirect that
    // names a host is refused and the pinned address never serves another.
    const QNetworkRequest::RedirectPolicy redirects = _options.redirectsLeaveOrigin && !pinned
        ? QNetworkRequest::NoLessSafeRedirectPolicy
        : QNetworkRequest::SameOriginRedirectPolicy;
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QVariant::fromValue(redirects));
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto& [name, value] : request.headers.entries()) {
        networkRequest.setRawHeader(name, value);
    }
    acceptBoundedEncodings(networkRequest);
    if (pinned) {
        // Connect to the address, but speak to the host: the Host header, SNI and the certificate
        // check all use the real name.
        networkRequest.setPeerVerifyName(url.host());
        // The port belongs in the Host header only when the address states one: port 8443 gives
        // "name:8443", while a missing port reads as -1 and gives the name alone.
        if (!request.headers.contains("host")) {
            const QString host
                = url.port() < 0 ? url.host() : url.host() + QLatin1Char(':') + QString::number(url.port());
            networkRequest.setRawHeader("Host", host.toUtf8());
        }
    }

    std::unique_ptr<QSaveFile> file;
    if (!request.saveToFile.isEmpty()) {
        // QSaveFile writes to a temporary file and replaces the target on commit. Every throw
        // between here and the commit discards that file and leaves an existing target untouched.
        file = std::make_unique<QSaveFile>(request.saveToFile);
        if (!file->open(QIODevice::WriteOnly)) {
            throw HttpException::localFile(QStringLiteral("Cannot write the file \"%1\": %2")
                                               .arg(QFileInfo(request.saveToFile).fileName(), file->errorString()),
                url);
        }
    }

    TransferWatchOptions watch(request.maxBodyBytes.value_or(_options.maxBodyBytes));
    watch.clock = clock();
    watch.limits = request.limits;
    watch.connectBudget = remainingOf(deadline);
    watch.hasBody = !std::holds_alternative<std::monostate>(request.body);
    // A plain pointer without ownership; the file lives in this coroutine's frame and so outlasts
    // the transfer.
    watch.sink = file.get();
    watch.onReceiveProgress = request.onReceiveProgress;
    // Tested before the start, so nothing is sent once the lookup has used up the whole limit.
    if (deadline.hasExpired()) {
        throw HttpException::timeout(
            HttpErrorKind::connectionTimeout, url, request.limits.connect.value_or(std::chrono::milliseconds(0)));
    }
    QNetworkReply* reply = start(request, networkRequest);
    auto transfer = runTransfer(reply, watch);
    const TransferOutcome outcome = co_await std::move(transfer);

    // Error statuses such as 404 or 500 pass this test and are thrown at the end, with their body.
    if (!isAnswer(outcome)) {
        throw transportError(outcome, url);
    }
    HttpResponse response;
    response.statusCode = outcome.statusCode;
    // This is the address that was asked for, without user name and password, even if a redirect
    // led elsewhere.
    response.url = url.adjusted(QUrl::RemoveUserInfo);
    response.headers = outcome.headers;
    response.body = outcome.body;
    const bool success = response.statusCode >= 200 && response.statusCode <= 299;
    if (file) {
        // The order of the test matters: without a 2xx status commit is never called, so an error
        // page cannot replace a file from an earlier download.
        if (!success || !file->commit()) {
            file->cancelWriting();
            if (success) {
                throw HttpException::localFile(
                    QStringLiteral("Cannot write the downloaded file: ") + file->errorString(), url);
            }
        }
    } else if (success) {
        // Passes a copy, so the response keeps its raw body beside the decoded data.
        auto decoding = decodeAnswer(response, url);
        response.data = co_await std::move(decoding);
    } else {
        // A refused request is reported by its status; a proxy's error page is often not the JSON
        // its header claims, and its text is still worth showing.
        std::optional<Json> decoded;
        try {
            auto decoding = decodeAnswer(response, url);
            decoded = co_await std::move(decoding);
        } catch (const HttpException&) {
        }
        response.data = decoded ? std::move(*decoded) : Json(response.text().toStdString());
    }
    // Anything outside 200 to 299 counts as refused, a 304 included. The exception takes the whole
    // response, so callers can read the status, headers and decoded body from it.
    if (!success) {
        throw HttpException::badStatus(url, std::move(response));
    }
    co_return response;
}

} // namespace kestrine
