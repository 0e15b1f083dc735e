#include "features/books/data/web_page_fetcher.h"

#include "core/errors/app_failure.h"
#include "core/network/http_client.h"
#include "core/text/web_charset.h"
#include "core/text/web_encoding_guess.h"
#include "core/text/web_encodings.h"

#include <QUrl>

#include <optional>

namespace kestrine {

namespace {

const QString kWebFetchBadAddress = QStringLiteral("只能抓取 http 或 https 开头的网址");
const QString kWebFetchTooLarge = QStringLiteral("网页内容超过 %1，无法导入");
const QString kWebFetchUnreadableEncoding = QStringLiteral("网页使用的文字编码（%1）无法读取，无法导入");
const QString kWebFetchNotText = QStringLiteral("网页内容不是可以读取的文字，无法导入");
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

// Whether the text is mostly what no page holds as its words: characters its bytes were not (U+FFFD)
// and controls. Refused, where a browser would show the page as a jumble.
bool webFetchIsNoText(const QString& html)
{
    qsizetype shown = 0;
    qsizetype none = 0;
    for (const QChar c : html) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f') {
            continue;
        }
        ++shown;
        if (u == QChar::ReplacementCharacter || u < 0x20 || u == 0x7F) {
            ++none;
        }
    }
    return none * 4 > shown;
}

// How much of a resource the MIME Sniffing Standard reads to tell text from binary data.
constexpr qsizetype kWebFetchResourceHeader = 1445;

// Whether the bytes are a file that is no text whatever the answer calls it, as the MIME Sniffing
// Standard tells it: the signature of a picture, an archive, a sound or a film at the start, or a
// byte that no text holds (a control other than white space and the escape) in the resource's header.
bool webFetchIsBinary(QByteArrayView bytes)
{
    static const QByteArrayView signatures[] = { QByteArrayView("\x89PNG\r\n\x1A\n"), QByteArrayView("GIF87a"),
        QByteArrayView("GIF89a"), QByteArrayView("\xFF\xD8\xFF"), QByteArrayView("PK\x03\x04"),
        QByteArrayView("\x1F\x8B\x08"), QByteArrayView("Rar!\x1A\x07"), QByteArrayView("7z\xBC\xAF\x27\x1C"),
        QByteArrayView("%PDF-"), QByteArrayView("OggS\0", 5), QByteArrayView("\x1A\x45\xDF\xA3") };
    for (const QByteArrayView signature : signatures) {
        if (bytes.startsWith(signature)) {
            return true;
        }
    }
    // RIFF holds pictures (WebP), sounds (WAVE) and films (AVI); an MP4 names its brand after "ftyp".
    if (bytes.startsWith("RIFF") || (bytes.size() >= 8 && bytes.sliced(4, 4) == "ftyp")) {
        return true;
    }
    for (const char c : bytes.first(std::min(bytes.size(), kWebFetchResourceHeader))) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x08 || byte == 0x0B || (byte >= 0x0E && byte <= 0x1A) || (byte >= 0x1C && byte <= 0x1F)) {
            return true;
        }
    }
    return false;
}

// Whether the answer calls the page XML (application/xhtml+xml and the like): a browser reads it with
// its XML reader, which takes the page's XML declaration first.
bool webFetchIsXml(const std::optional<QByteArray>& contentType)
{
    if (!contentType) {
        return false;
    }
    const QByteArray type = contentType->split(';').first().trimmed().toLower();
    return type.endsWith("+xml") || type == "application/xml" || type == "text/xml";
}

} // namespace

QString decodeWebPage(const QByteArray& body, const std::optional<QByteArray>& contentType)
{
    const text::PageEncoding found
        = text::sniffPageEncoding(body, webFetchIsXml(contentType) ? text::PageMarkup::Xhtml : text::PageMarkup::Html,
            contentType ? text::contentTypeCharset(*contentType) : std::nullopt, text::guessWebEncoding);
    const QByteArray label = found.label.isEmpty() ? QByteArray(text::webEncodingName(found.encoding)) : found.label;
    // An encoding that lets one text be read as another: a browser shows one replacement character.
    if (found.encoding == text::WebEncoding::Replacement) {
        throw AppException(kWebFetchUnreadableEncoding.arg(QString::fromLatin1(label)));
    }
    // A picture or an archive sent as a page is refused before it is read as text (where every
    // byte of windows-1252 would be a character); UTF-16 holds the bytes such files are told by.
    if (found.encoding != text::WebEncoding::Utf16Le && found.encoding != text::WebEncoding::Utf16Be
        && webFetchIsBinary(QByteArrayView(body).sliced(found.skip))) {
        throw AppException(kWebFetchNotText);
    }
    std::optional<QString> html = text::decodeWeb(found.encoding, QByteArrayView(body).sliced(found.skip));
    if (!html) {
        throw AppException(kWebFetchUnreadableEncoding.arg(QString::fromLatin1(label)));
    }
    if (webFetchIsNoText(*html)) {
        throw AppException(kWebFetchNotText);
    }
    return *std::move(html);
}

namespace {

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
    co_return decodeWebPage(response->body, response->header("content-type"));
}

} // namespace kestrine
