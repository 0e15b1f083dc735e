#include "features/books/data/web_page_fetcher.h"

#include "core/errors/app_failure.h"
#include "core/network/http_client.h"
#include "core/text/encoding.h"

#include <QUrl>

#include <optional>

namespace kestrine {

namespace {

const QString kWebFetchBadAddress = QStringLiteral("只能抓取 http 或 https 开头的网址");
const QString kWebFetchTooLarge = QStringLiteral("网页内容超过 %1，无法导入");
const QString kWebFetchNotUtf8 = QStringLiteral("网页内容不是有效的 UTF-8 文本，无法导入");
const QString kWebFetchUndecodable = QStringLiteral("网页内容无法解压，可能已损坏，无法导入");
const QString kWebFetchInsecureRedirect = QStringLiteral("网页从 https 跳转到了不加密的 http 地址，已停止抓取");

const QByteArray kWebFetchUserAgent
    = QByteArrayLiteral("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
                        "Chrome/120.0.0.0 Safari/537.36");

bool webFetchIsHttpAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// A redirect that Qt refused: the only one a plain client refuses goes from https to http.
bool webFetchIsRefusedRedirect(const QUrl& requested, const HttpException& error)
{
    const std::optional<HttpResponse>& answer = error.response();
    if (!answer || answer->statusCode < 300 || answer->statusCode > 399) {
        return false;
    }
    const std::optional<QByteArray> location = answer->header("location");
    if (!location) {
        return false;
    }
    const QUrl target = requested.resolved(QUrl::fromEncoded(*location));
    return requested.scheme().toLower() == u"https" && target.scheme().toLower() == u"http";
}

QString webFetchSizeText(qint64 bytes)
{
    return bytes >= 1024 * 1024 ? QStringLiteral("%1 MB").arg(bytes / (1024 * 1024))
                                : QStringLiteral("%1 KB").arg(std::max<qint64>(1, bytes / 1024));
}

// Closes the client however the fetch ends.
struct WebFetchClientCloser {
    std::shared_ptr<HttpClient> client;
    ~WebFetchClientCloser() { client->close(); }
};

} // namespace

QCoro::Task<QString> fetchWebPageHtml(QString address, WebFetchSettings settings)
{
    const QUrl url(address);
    if (!webFetchIsHttpAddress(url)) {
        throw AppException(kWebFetchBadAddress);
    }
    TransferLimits limits;
    limits.connect = settings.connect;
    limits.receive = settings.receive;
    limits.overall = settings.overall;
    const HttpHeaders headers { { "User-Agent", kWebFetchUserAgent }, { "Accept", "text/html" } };
    WebFetchClientCloser closer { createPlainHttpClient(
        QString(), limits, settings.maxBodyBytes, headers, std::move(settings.clock)) };

    std::optional<HttpResponse> response;
    std::optional<QString> refusal;
    try {
        auto fetching = closer.client->get(url.toString(QUrl::FullyEncoded));
        response = co_await std::move(fetching);
    } catch (const HttpException& error) {
        if (error.isBodyTooLarge()) {
            refusal = kWebFetchTooLarge.arg(webFetchSizeText(settings.maxBodyBytes));
        } else if (error.isUndecodable()) {
            refusal = kWebFetchUndecodable;
        } else if (webFetchIsRefusedRedirect(url, error)) {
            refusal = kWebFetchInsecureRedirect;
        } else if (error.response() && error.response()->statusCode > 0) {
            refusal = QStringLiteral("HTTP ") + QString::number(error.response()->statusCode);
        } else {
            throw;
        }
    }
    if (refusal) {
        throw AppException(*refusal);
    }
    if (response->statusCode != 200) {
        throw AppException(QStringLiteral("HTTP ") + QString::number(response->statusCode));
    }
    std::optional<QString> html = text::decodeUtf8Strict(response->body);
    if (!html) {
        throw AppException(kWebFetchNotUtf8);
    }
    co_return std::move(*html);
}

} // namespace kestrine
