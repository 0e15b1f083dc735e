#pragma once

#include "core/json/json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace kestrine {

// Request or response headers in sending order; names compare without regard to case.
class HttpHeaders final {
public:
    using Entry = QPair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Entry> entries);

    // Replaces every value of `name`.
    void set(const QByteArray& name, const QByteArray& value);
    void remove(const QByteArray& name);
    bool contains(const QByteArray& name) const;
    // The first value of `name`, or none.
    std::optional<QByteArray> value(const QByteArray& name) const;
    const QList<Entry>& entries() const { return _entries; }
    bool isEmpty() const { return _entries.isEmpty(); }

private:
    QList<Entry> _entries;
};

// The time limits of one transfer. A limit that is not set does not apply.
struct TransferLimits {
    // From the start of the request (host resolution included) until the connection is open.
    std::optional<std::chrono::milliseconds> connect;
    // While the body goes out: the longest pause between two pieces of it.
    std::optional<std::chrono::milliseconds> send;
    // While the answer comes in: the longest wait for the head, then between two pieces of the body.
    std::optional<std::chrono::milliseconds> receive;
    // When set, the receive limit ends with the response head and the whole body then has this long.
    std::optional<std::chrono::milliseconds> bodyAfterHead;
    // The whole download: from the moment the request has gone out (its body too) to the last byte
    // of the answer, whatever its pace. A body that trickles in just often enough for the limits
    // above still ends here, as a receive timeout; an upload's own time is the send limit's.
    std::optional<std::chrono::milliseconds> overall;
};

// The deadline of a download that may bring `bytes`: what a slow line (0.6 Mbit/s, 75 000 bytes a
// second) needs to bring that many, and a minute at least. Each bounded download names its deadline
// beside its bound with it.
constexpr std::chrono::milliseconds downloadDeadlineFor(qint64 bytes)
{
    constexpr qint64 kSlowLineBytesPerSecond = 75000;
    const qint64 seconds = (bytes + kSlowLineBytesPerSecond - 1) / kSlowLineBytesPerSecond;
    return std::chrono::seconds(seconds < 60 ? 60 : seconds);
}

// One part of a multipart form: a text field, or a file given as bytes or by its path.
struct MultipartPart {
    QString name;
    QByteArray data;
    QString filePath;
    std::optional<QString> fileName;
    QString contentType;

    static MultipartPart field(const QString& name, const QString& value);
    static MultipartPart bytes(const QString& name, QByteArray data, const QString& fileName,
        const QString& contentType = QStringLiteral("application/octet-stream"));
    static MultipartPart file(const QString& name, const QString& filePath, const QString& fileName,
        const QString& contentType = QStringLiteral("application/octet-stream"));
};
using MultipartForm = std::vector<MultipartPart>;

// Bytes sent as they are, with their content type.
struct RawBody {
    QByteArray bytes;
    QByteArray contentType;
};

using HttpBody = std::variant<std::monostate, Json, MultipartForm, RawBody>;

// Called with the bytes received so far and the total (-1 when unknown).
using ProgressCallback = std::function<void(qint64 received, qint64 total)>;

// A request as the interceptors see it. The client fills `url` and `limits` before the first
// interceptor runs.
struct HttpRequest {
    QByteArray method = "GET";
    // A path under the client's base URL, or a full "http:"/"https:" address.
    QString path;
    // Query parameters: an object whose values are texts, numbers, flags or lists of them.
    Json query = Json::object();
    HttpHeaders headers;
    HttpBody body;
    QUrl url;
    TransferLimits limits;
    // When set, the response body is written to this file instead of being kept in memory.
    QString saveToFile;
    ProgressCallback onReceiveProgress;
    // When set, this request's body bound in place of the client's, for an answer that carries more
    // (or less) than the client's usual ones.
    std::optional<qint64> maxBodyBytes;
    // The account the request is sent for (-1: the device's own work): the session interceptor then
    // puts only that account's token on it, and fails it unsent when the session store holds
    // another's (or none). Only a client's view for an account states it (HttpClient::forAccount,
    // which only the account guard makes): a request of anyone else is nobody's.
    const std::optional<qint64>& account() const { return _account; }

private:
    friend class HttpClient;
    std::optional<qint64> _account;
};

// An answer of the service: status, headers and the body, decoded when it is JSON.
struct HttpResponse {
    HttpResponse() = default;
    HttpResponse(const HttpResponse&) = default;
    HttpResponse(HttpResponse&&) noexcept = default;
    HttpResponse& operator=(const HttpResponse&) = default;
    HttpResponse& operator=(HttpResponse&&) noexcept = default;
    // A body as large as one that is decoded on the thread pool is freed there too, with its value:
    // freeing a tree of millions of values takes about as long as reading it did.
    ~HttpResponse();

    int statusCode = 0;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The decoded JSON body; a body of another type as a JSON text; null when there is none.
    Json data;

    std::optional<QByteArray> header(const QByteArray& name) const;
    QString text() const { return QString::fromUtf8(body); }
};

} // namespace kestrine
