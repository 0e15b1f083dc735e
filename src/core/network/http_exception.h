#pragma once

#include "core/errors/app_failure.h"
#include "core/network/http_types.h"

#include <optional>

namespace kestrine {

// What went wrong with a call through one of the HTTP clients.
enum class HttpErrorKind {
    connectionTimeout, // the connection (host resolution included) was not open in time
    sendTimeout, // the body stopped going out
    receiveTimeout, // the answer did not come in time
    badCertificate, // the peer's certificate did not pass the checks for the host name
    badResponse, // a status outside 200-299, or a body that the client refuses
    cancel, // the request was cancelled
    connectionError, // the host could not be resolved or reached
    unknown, // anything else
};

// The kind's words as they appear in the text form ("connection timeout", "bad response", ...).
QString httpErrorKindName(HttpErrorKind kind);

// A failed transfer. `message()` holds the technical detail (what the transport reported, for the
// request log and diagnostics); the text form, which screens show, is one Chinese sentence per kind
// of failure, since a learner cannot act on socket errors. `response()` holds the answer when one
// arrived.
class HttpException final : public AppException {
public:
    HttpException(
        HttpErrorKind kind, QString message, QUrl url = {}, std::optional<HttpResponse> response = std::nullopt);

    HttpErrorKind kind() const { return _kind; }
    // The address of the request, without user information.
    const QUrl& url() const { return _url; }
    const std::optional<HttpResponse>& response() const { return _response; }
    // The sentence a learner reads: what went wrong and what to try.
    QString sentence() const;
    QString toString() const override { return sentence(); }

    static HttpException badStatus(const QUrl& url, HttpResponse response);
    // A body with `code` "401": the service rejected the session token.
    static HttpException sessionRejected(const QUrl& url, HttpResponse response);
    static HttpException timeout(HttpErrorKind kind, const QUrl& url, std::chrono::milliseconds limit);
    // A body longer than the client's cap; the transfer was cut off.
    static HttpException bodyTooLarge(const QUrl& url);
    bool isBodyTooLarge() const { return _cause == Cause::bodyTooLarge; }
    // An answer marked as JSON that does not parse.
    static HttpException notJson(const QUrl& url);
    // A body that could not be unpacked (a compressed body that does not inflate, or packed in a
    // way we do not unpack): never taken as the answer.
    static HttpException undecodable(const QUrl& url, const QString& detail);
    bool isUndecodable() const { return _cause == Cause::undecodable; }
    // A body that stopped before its end (the connection closed early, or its compressed stream
    // had not ended): never taken as the answer.
    static HttpException bodyCut(const QUrl& url);
    // Redirects that did not come to an end (Qt follows 50 at most).
    static HttpException tooManyRedirects(const QUrl& url);
    // A local file that an upload reads or a download writes could not be used.
    static HttpException localFile(QString detail, const QUrl& url = {});
    // A request for one account while the session holds another's token (or none): not sent.
    static HttpException accountChanged(const QUrl& url);
    bool isAccountChanged() const { return _cause == Cause::accountChanged; }
    // The service answered HTTP 404: it has no such thing.
    bool isNotFound() const { return _response && _response->statusCode == 404; }

private:
    // Causes within a kind that the learner is told apart.
    enum class Cause {
        other,
        sessionRejected,
        bodyTooLarge,
        notJson,
        localFile,
        accountChanged,
        undecodable,
        bodyCut,
        tooManyRedirects,
    };

    HttpErrorKind _kind;
    QUrl _url;
    std::optional<HttpResponse> _response;
    Cause _cause = Cause::other;
};

} // namespace kestrine
