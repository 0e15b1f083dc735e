#include "features/books/data/web_page_fetcher.h"

#include "core/errors/app_failure.h"
#include "core/network/http_client.h"
#include "core/text/web_charset.h"
#include "core/text/web_encoding_guess.h"
#include "core/text/web_encodings.h"
#include "features/books/data/web_page_sniffer.h"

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

// What an answer is read as, or the sentence it is refused with.
struct WebAnswerReading {
    std::optional<WebPageText> page;
    QString refusal;
};

// A text's encoding as a browser finds it for plain text, which names none inside: its byte order
// mark, else the answer's charset, else the guess.
text::PageEncoding webFetchPlainEncoding(QByteArrayView body, const std::optional<text::WebCharset>& answer)
{
    if (const std::optional<text::WebByteOrderMark> mark = text::byteOrderMark(body)) {
        return { mark->encoding, {}, mark->length, text::PageEncoding::Source::ByteOrderMark };
    }
    if (answer) {
        return { answer->encoding, answer->label, 0, text::PageEncoding::Source::Answer };
    }
    return { text::guessWebEncoding(body), {}, 0, text::PageEncoding::Source::Unnamed };
}

std::optional<bool> webFetchUtf16Order(text::WebEncoding encoding)
{
    if (encoding == text::WebEncoding::Utf16Be || encoding == text::WebEncoding::Utf16Le) {
        return encoding == text::WebEncoding::Utf16Be;
    }
    return std::nullopt;
}

// The MIME Sniffing Standard's reading of an answer: a page (text/html) or XML as the answer calls
// it, plain text as the answer calls it, and one of no type or any other type by its bytes (the
// markup it starts with, else plain text); the binary data bytes weighed for plain text only, a
// page keeping a stray control (a vertical tab in its title) as a browser shows it.
WebAnswerReading webFetchReadAnswer(const QByteArray& body, const std::optional<QByteArray>& contentType)
{
    const web_sniff::AnswerType type = web_sniff::answerType(contentType);
    bool plain = type == web_sniff::AnswerType::Plain;
    bool xml = type == web_sniff::AnswerType::Xml;
    if (type == web_sniff::AnswerType::None || type == web_sniff::AnswerType::Other) {
        const std::optional<text::WebByteOrderMark> mark = text::byteOrderMark(body);
        const web_sniff::Markup markup = web_sniff::markupPattern(QByteArrayView(body).sliced(mark ? mark->length : 0),
            mark ? webFetchUtf16Order(mark->encoding) : std::nullopt);
        plain = markup == web_sniff::Markup::None;
        xml = markup == web_sniff::Markup::Xml;
    }
    const std::optional<text::WebCharset> answer = contentType ? text::contentTypeCharset(*contentType) : std::nullopt;
    const text::PageEncoding found = plain
        ? webFetchPlainEncoding(body, answer)
        : text::sniffPageEncoding(
            body, xml ? text::PageMarkup::Xhtml : text::PageMarkup::Html, answer, text::guessWebEncoding);
    const QByteArray label = found.label.isEmpty() ? QByteArray(text::webEncodingName(found.encoding)) : found.label;
    // An encoding that lets one text be read as another: a browser shows one replacement character.
    if (found.encoding == text::WebEncoding::Replacement) {
        return { std::nullopt, kWebFetchUnreadableEncoding.arg(QString::fromLatin1(label)) };
    }
    // A picture or an archive is refused before it is read as text (where every byte of
    // windows-1252 would be a character), UTF-16 alike.
    const QByteArrayView bytes = QByteArrayView(body).sliced(found.skip);
    if (web_sniff::hasFileSignature(bytes)
        || (plain && web_sniff::hasBinaryData(bytes, webFetchUtf16Order(found.encoding)))) {
        return { std::nullopt, kWebFetchNotText };
    }
    std::optional<QString> text = text::decodeWeb(found.encoding, bytes);
    if (!text) {
        return { std::nullopt, kWebFetchUnreadableEncoding.arg(QString::fromLatin1(label)) };
    }
    if (web_sniff::isMostlyNoText(*text)) {
        return { std::nullopt, kWebFetchNotText };
    }
    web_sniff::removeInvisibleControls(*text);
    return { WebPageText { *std::move(text), plain }, {} };
}

} // namespace

WebPageText decodeWebPage(const QByteArray& body, const std::optional<QByteArray>& contentType)
{
    WebAnswerReading reading = webFetchReadAnswer(body, contentType);
    if (!reading.page) {
        throw AppException(reading.refusal);
    }
    return *std::move(reading.page);
}

std::optional<QString> decodePlainTextFile(const QByteArray& bytes)
{
    WebAnswerReading reading = webFetchReadAnswer(bytes, QByteArray("text/plain"));
    if (!reading.page) {
        return std::nullopt;
    }
    return std::move(reading.page->text);
}

namespace {

// Closes the client however the fetch ends.
struct WebFetchClientCloser {
    std::shared_ptr<HttpClient> client;
    ~WebFetchClientCloser() { client->close(); }
};

} // namespace

QCoro::Task<WebPageText> fetchWebPage(QString address, WebFetchSettings settings)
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
