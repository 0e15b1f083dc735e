#include "features/books/data/web_page_fetcher.h"

#include "core/errors/app_failure.h"
#include "core/network/http_client.h"
#include "core/text/web_charset.h"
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

// Whether bytes that are not all UTF-8 are still a page written in it, a stray byte here and there:
// in text of another encoding the bytes past ASCII seldom line up as UTF-8 for long (most of a GBK
// page's pairs do not), so fewer than one sequence in four fails there.
bool webFetchMostlyUtf8(QByteArrayView bytes)
{
    const QString text = text::decodeUtf8Replacing(bytes);
    qsizetype read = 0;
    qsizetype failed = 0;
    for (const QChar c : text) {
        if (c == QChar::ReplacementCharacter) {
            ++failed;
        } else if (c.unicode() >= 0x80 && !c.isLowSurrogate()) {
            ++read;
        }
    }
    return failed * 4 < read;
}

// The encoding of a page that names none, as browsers guess it: UTF-8, which most of the web is,
// when the bytes are (mostly) UTF-8; else GBK, the older encoding of the learner's Chinese pages and
// a browser's default in Chinese, when they read as GBK throughout; else windows-1252, the default
// of a browser in English for the English pages the learner reads, which reads every byte and keeps
// every ASCII letter where GBK would take one into a pair.
text::WebEncoding webFetchGuessedEncoding(QByteArrayView bytes)
{
    if (text::isUtf8(bytes) || webFetchMostlyUtf8(bytes)) {
        return text::WebEncoding::Utf8;
    }
    bool replaced = true;
    if (text::decodeWeb(text::WebEncoding::Gbk, bytes, &replaced) && !replaced) {
        return text::WebEncoding::Gbk;
    }
    return text::WebEncoding::Windows1252;
}

// Whether the text is mostly what no page holds as its words: characters its bytes were not (U+FFFD)
// and controls (a picture or an archive sent as a page). Refused, where a browser would show the
// page as a jumble.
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

// The page's text as a browser reads its bytes: in the encoding its byte order mark names, else the
// charset of the answer's Content-Type, else its meta (the first kMetaPrescanBytes bytes), else as
// its bytes look; a byte that is no text in that encoding is one U+FFFD.
QString webFetchText(const QByteArray& body, const std::optional<QByteArray>& contentType)
{
    text::WebEncoding encoding = text::WebEncoding::Utf8;
    QByteArray label;
    qsizetype skip = 0;
    if (const std::optional<text::WebByteOrderMark> mark = text::byteOrderMark(body)) {
        encoding = mark->encoding;
        skip = mark->length;
    } else if (std::optional<text::WebCharset> sent
        = contentType ? text::contentTypeCharset(*contentType) : std::nullopt) {
        encoding = sent->encoding;
        label = std::move(sent->label);
    } else if (std::optional<text::WebCharset> meta = text::metaCharset(body)) {
        encoding = meta->encoding;
        label = std::move(meta->label);
    } else {
        encoding = webFetchGuessedEncoding(body);
    }
    if (label.isEmpty()) {
        label = text::webEncodingName(encoding);
    }
    // An encoding that lets one text be read as another: a browser shows one replacement character.
    std::optional<QString> html = encoding == text::WebEncoding::Replacement
        ? std::nullopt
        : text::decodeWeb(encoding, QByteArrayView(body).sliced(skip));
    if (!html) {
        throw AppException(kWebFetchUnreadableEncoding.arg(QString::fromLatin1(label)));
    }
    if (webFetchIsNoText(*html)) {
        throw AppException(kWebFetchNotText);
    }
    return *std::move(html);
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
    co_return webFetchText(response->body, response->header("content-type"));
}

} // namespace kestrine
