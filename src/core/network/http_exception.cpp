#include "core/network/http_exception.h"

namespace kestrine {

QString httpErrorKindName(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::connectionTimeout:
        return QStringLiteral("connection timeout");
    case HttpErrorKind::sendTimeout:
        return QStringLiteral("send timeout");
    case HttpErrorKind::receiveTimeout:
        return QStringLiteral("receive timeout");
    case HttpErrorKind::badCertificate:
        return QStringLiteral("bad certificate");
    case HttpErrorKind::badResponse:
        return QStringLiteral("bad response");
    case HttpErrorKind::cancel:
        return QStringLiteral("request cancelled");
    case HttpErrorKind::connectionError:
        return QStringLiteral("connection error");
    case HttpErrorKind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

HttpException::HttpException(HttpErrorKind kind, QString message, QUrl url, std::optional<HttpResponse> response)
    : AppException(std::move(message))
    , _kind(kind)
    , _url(url.adjusted(QUrl::RemoveUserInfo))
    , _response(std::move(response))
{
}

QString HttpException::toString() const
{
    return QStringLiteral("HttpException [%1]: %2").arg(httpErrorKindName(_kind), message());
}

HttpException HttpException::badStatus(const QUrl& url, HttpResponse response)
{
    const int status = response.statusCode;
    return HttpException(HttpErrorKind::badResponse,
        QStringLiteral("The request to %1 failed with status code %2.").arg(url.host()).arg(status), url,
        std::move(response));
}

HttpException HttpException::sessionRejected(const QUrl& url, HttpResponse response)
{
    return HttpException(HttpErrorKind::badResponse,
        QStringLiteral("The service rejected the session of the request to %1 (code 401).").arg(url.host()), url,
        std::move(response));
}

HttpException HttpException::timeout(HttpErrorKind kind, const QUrl& url, std::chrono::milliseconds limit)
{
    QString what;
    switch (kind) {
    case HttpErrorKind::connectionTimeout:
        what = QStringLiteral("The connection to %1 was not open within %2 ms and was aborted.");
        break;
    case HttpErrorKind::sendTimeout:
        what = QStringLiteral("Sending the request to %1 stalled for %2 ms and was aborted.");
        break;
    default:
        what = QStringLiteral("The answer of %1 did not arrive within %2 ms and the request was aborted.");
        break;
    }
    return HttpException(kind, what.arg(url.host()).arg(limit.count()), url);
}

HttpException HttpException::bodyTooLarge(const QUrl& url)
{
    HttpException error(
        HttpErrorKind::badResponse, QStringLiteral("The answer of %1 is larger than allowed.").arg(url.host()), url);
    error._bodyTooLarge = true;
    return error;
}

} // namespace kestrine
