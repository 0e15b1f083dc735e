/*
 * Builds the errors of failed transfers and turns them into words. Each named factory pairs a
 * broad kind with an English technical message, and most then set a private cause that narrows the
 * kind. The sentence for the learner is chosen later from cause and kind, never from the message,
 * so the two texts can change independently. Factories that compose their message name only the
 * host of the address; path and query remain available through the stored URL.
 */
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
    // Reached by `unknown` and by a value outside the enum. The switch has no default, so a
    // compiler can warn when a new kind is not handled.
    return QStringLiteral("unknown");
}

// The cause stays `other` here; only the factories, as members, can set a narrower one afterwards.
// User name and password are dropped before the URL is stored, so no later reader of it sees them.
HttpException::HttpException(HttpErrorKind kind, QString message, QUrl url, std::optional<HttpResponse> response)
    : AppException(std::move(message))
    , _kind(kind)
    , _url(url.adjusted(QUrl::RemoveUserInfo))
    , _response(std::move(response))
{
}

// The cause is asked before the kind, because the kind's sentence can mislead: accountChanged has
// kind cancel and would otherwise read as a plain cancelled request. A new cause needs its own
// case here, or it falls through to its kind's sentence.
QString HttpException::sentence() const
{
    switch (_cause) {
    case Cause::sessionRejected:
        return QStringLiteral("登录已过期，请重新登录");
    case Cause::bodyTooLarge:
        return QStringLiteral("服务器返回的数据过大，无法处理");
    case Cause::notJson:
        return QStringLiteral("服务器返回的数据格式不正确");
    case Cause::undecodable:
        return QStringLiteral("服务器返回的数据无法解压，内容可能已损坏，请稍后重试");
    case Cause::localFile:
        return QStringLiteral("本地文件读写失败，请检查文件是否还在、磁盘空间是否充足");
    case Cause::accountChanged:
        return QStringLiteral("登录的账号已切换，请求未发送");
    case Cause::bodyCut:
        return QStringLiteral("下载中断，内容不完整，请重试");
    case Cause::tooManyRedirects:
        return QStringLiteral("网址重定向次数过多，无法打开");
    case Cause::other:
        break;
    }
    switch (_kind) {
    case HttpErrorKind::connectionTimeout:
        return QStringLiteral("连接服务器超时，请检查网络后重试");
    case HttpErrorKind::sendTimeout:
        return QStringLiteral("发送数据超时，请检查网络后重试");
    case HttpErrorKind::receiveTimeout:
        return QStringLiteral("等待服务器响应超时，请稍后重试");
    case HttpErrorKind::badCertificate:
        return QStringLiteral("服务器证书不受信任，已停止连接");
    case HttpErrorKind::badResponse:
        // Without an answer or a positive status there is no number to show, so the general
        // sentence below is used. A stored status of 503 gives "状态码 503".
        if (_response && _response->statusCode > 0) {
            return QStringLiteral("服务请求失败（状态码 %1），请稍后重试").arg(_response->statusCode);
        }
        return QStringLiteral("服务器的应答无法处理，请稍后重试");
    case HttpErrorKind::cancel:
        return QStringLiteral("请求已取消");
    case HttpErrorKind::connectionError:
        return QStringLiteral("无法连接服务器，请检查网络后重试");
    case HttpErrorKind::unknown:
        break;
    }
    return QStringLiteral("网络请求失败，请稍后重试");
}

HttpException HttpException::badStatus(const QUrl& url, HttpResponse response)
{
    // Read before the call, since the order in which arguments are evaluated is not fixed and
    // `response` is moved from in the same list.
    const int status = response.statusCode;
    return HttpException(HttpErrorKind::badResponse,
        QStringLiteral("The request to %1 failed with status code %2.").arg(url.host()).arg(status), url,
        std::move(response));
}

HttpException HttpException::sessionRejected(const QUrl& url, HttpResponse response)
{
    HttpException error(HttpErrorKind::badResponse,
        QStringLiteral("The service rejected the session of the request to %1 (code 401).").arg(url.host()), url,
        std::move(response));
    // Without this cause, the learner would see the general status sentence instead of being asked
    // to log in again.
    error._cause = Cause::sessionRejected;
    return error;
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
    // Any kind other than the two above gets the wording for a late answer, while the error keeps
    // the kind it was given.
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
    // No response is attached, so `response()` is empty for this error.
    error._cause = Cause::bodyTooLarge;
    return error;
}

HttpException HttpException::notJson(const QUrl& url)
{
    HttpException error(
        HttpErrorKind::unknown, QStringLiteral("The answer of %1 is not valid JSON.").arg(url.host()), url);
    // The kind is `unknown`, so the cause alone leads to a specific sentence.
    error._cause = Cause::notJson;
    return error;
}

HttpException HttpException::undecodable(const QUrl& url, const QString& detail)
{
    HttpException error(HttpErrorKind::badResponse,
        QStringLiteral("The answer of %1 could not be unpacked: %2").arg(url.host(), detail), url);
    error._cause = Cause::undecodable;
    return error;
}

HttpException HttpException::bodyCut(const QUrl& url)
{
    HttpException error(HttpErrorKind::connectionError,
        QStringLiteral("The answer of %1 stopped before the whole body came.").arg(url.host()), url);
    // Overrides the sentence of connectionError, which says the server could not be reached,
    // although part of an answer may have come.
    error._cause = Cause::bodyCut;
    return error;
}

HttpException HttpException::tooManyRedirects(const QUrl& url)
{
    HttpException error(HttpErrorKind::badResponse,
        QStringLiteral("The answer of %1 redirected again and again; the redirects were not followed to the end.")
            .arg(url.host()),
        url);
    error._cause = Cause::tooManyRedirects;
    return error;
}

HttpException HttpException::accountChanged(const QUrl& url)
{
    HttpException error(HttpErrorKind::cancel,
        QStringLiteral("The request to %1 is for an account whose session is no longer stored; it was not sent.")
            .arg(url.host()),
        url);
    error._cause = Cause::accountChanged;
    return error;
}

// The caller's detail becomes the whole message, with no host added, since the URL may be empty.
HttpException HttpException::localFile(QString detail, const QUrl& url)
{
    HttpException error(HttpErrorKind::unknown, std::move(detail), url);
    error._cause = Cause::localFile;
    return error;
}

} // namespace kestrine
