/*
 * Sends a web page message to WeChat through the SDK, with an optional thumbnail, and builds the
 * short description for it. A share first asks whether the SDK is available, then downloads the
 * picture, shrinks it if it is too large and hands the message over. Failures are caught at each
 * stage: a lost thumbnail costs just the picture, while a failed SDK call makes the share answer
 * false. buildShareSummary stands apart from the service and works on text alone.
 */
#include "features/notes/data/wechat_share_service.h"

#include "core/network/http_client.h"
#include "core/text/text_util.h"
#include "shared/images/image_decoding.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

#include <array>

namespace kestrine {

namespace {

// The order matters: fitThumbnail stops at the first width that fits, so falling widths give the
// largest picture.
constexpr std::array<int, 4> kShareThumbnailWidths { 300, 200, 120, 80 };
constexpr qsizetype kShareSummaryLength = 80;
const QString kShareSummaryEllipsis = QStringLiteral("…");

HttpClientOptions shareThumbnailClientOptions(std::shared_ptr<Clock> clock)
{
    // The picture is shrunk to a thumbnail afterwards; what comes in is bounded as any picture.
    HttpClientOptions options(kImageMaxBytes);
    options.clock = std::move(clock);
    options.limits.connect = std::chrono::seconds(10);
    options.limits.receive = std::chrono::seconds(15);
    options.limits.overall = kImageDeadline;
    // Thumbnails may live on any host; the requests carry nothing that belongs to one.
    options.redirectsLeaveOrigin = true;
    return options;
}

// The first frame of `bytes` decoded at `width` (the height in proportion), as PNG.
std::optional<QByteArray> shareResizeToPng(const QByteArray& bytes, int width)
{
    QBuffer input;
    input.setData(bytes);
    if (!input.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QImageReader reader(&input);
    QImage image;
    const QSize size = reader.size();
    // When the size is known before decoding, the reader is asked for the scaled picture directly.
    // At width 300 a 1200x800 image gets height 200; a 3000x2 one would round to 0, so the height
    // is held at 1. Without a known size the image is decoded in full and then scaled.
    if (size.isValid() && size.width() > 0) {
        const int height = std::max(1, qRound(double(size.height()) * width / size.width()));
        reader.setScaledSize(QSize(width, height));
        image = reader.read();
    } else {
        image = reader.read();
        if (!image.isNull()) {
            image = image.scaledToWidth(width, Qt::SmoothTransformation);
        }
    }
    if (image.isNull()) {
        return std::nullopt;
    }
    QByteArray png;
    QBuffer output(&png);
    if (!output.open(QIODevice::WriteOnly) || !image.save(&output, "PNG")) {
        return std::nullopt;
    }
    return png;
}

} // namespace

WechatShareService::WechatShareService(std::shared_ptr<platform::WechatSdk> sdk, std::shared_ptr<Clock> clock)
    : _sdk(std::move(sdk))
    , _http(HttpClient::create(shareThumbnailClientOptions(std::move(clock))))
{
}

WechatShareService::~WechatShareService() = default;

QCoro::Task<bool> WechatShareService::isAvailable()
{
    if (!_sdk) {
        co_return false;
    }
    // An exception from the SDK counts as not available, so callers need no handling of their own.
    try {
        QCoro::Task<bool> installed = _sdk->isInstalled();
        co_return co_await std::move(installed);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> WechatShareService::shareWebPage(WechatShareRequest request)
{
    // This check must stay ahead of the rest: it also ensures that `_sdk` is not null when the
    // message is sent below.
    QCoro::Task<bool> availability = isAvailable();
    if (!co_await std::move(availability)) {
        co_return false;
    }
    try {
        platform::WechatWebPageMessage message;
        message.pageUrl = request.pageUrl;
        message.title = request.title;
        message.description = request.description;
        message.toTimeline = request.toTimeline;
        if (!request.thumbnailUrl.isEmpty()) {
            // fetchThumbnail turns its failures into none, so the message still goes out, without
            // a picture.
            QCoro::Task<std::optional<QByteArray>> thumbnail = fetchThumbnail(request.thumbnailUrl);
            message.thumbnail = co_await std::move(thumbnail);
        }
        QCoro::Task<bool> sent = _sdk->sendWebPage(std::move(message));
        co_return co_await std::move(sent);
    } catch (...) {
        co_return false;
    }
}

void WechatShareService::dispose()
{
    _http->close();
}

QCoro::Task<std::optional<QByteArray>> WechatShareService::fetchThumbnail(QString url)
{
    try {
        HttpRequest request;
        request.path = url;
        QCoro::Task<HttpResponse> download = _http->send(std::move(request));
        const HttpResponse response = co_await std::move(download);
        // An empty body would pass the size check in fitThumbnail and come back as a thumbnail of
        // no bytes.
        if (response.body.isEmpty()) {
            co_return std::nullopt;
        }
        co_return fitThumbnail(response.body);
    } catch (...) {
        co_return std::nullopt;
    }
}

std::optional<QByteArray> WechatShareService::fitThumbnail(const QByteArray& bytes)
{
    // Bytes within the limit are returned without being decoded, so they keep their format: 32768
    // bytes pass as they are, 32769 are re-encoded.
    if (bytes.size() <= kThumbnailLimit) {
        return bytes;
    }
    for (const int width : kShareThumbnailWidths) {
        std::optional<QByteArray> png = shareResizeToPng(bytes, width);
        // A width that cannot be decoded or is still too large leads on to the next, smaller one.
        if (png && png->size() <= kThumbnailLimit) {
            return png;
        }
    }
    return std::nullopt;
}

QString buildShareSummary(const QString& title, const QString& markdown)
{
    // "." of the patterns stops at line terminators, so an image or link across lines stays.
    const QString any = QString::fromLatin1(text::kNotLineTerminatorClass);
    // Images must go before links, since the link pattern also matches the "[a](b)" within
    // "![a](b)" and would leave the "!" behind. The lazy `*?` ends each match at the first
    // possible bracket, so two links on one line do not swallow the text between them.
    static const QRegularExpression image(QStringLiteral("!\\[%1*?\\]\\(%1*?\\)").arg(any));
    static const QRegularExpression link(QStringLiteral("\\[%1*?\\]\\(%1*?\\)").arg(any));
    static const QRegularExpression marks(QStringLiteral("[#>*`~\\-]"));
    static const QRegularExpression spaces(QString::fromLatin1(text::kWhitespaceClass) + QLatin1Char('+'));

    // Whitespace is folded last because the earlier steps leave gaps: "# Hi ![a](b) see [x](y)
    // now" ends as "Hi see now". A link goes together with its label.
    QString summary = markdown;
    summary.replace(image, QStringLiteral(" "));
    summary.remove(link);
    summary.replace(marks, QStringLiteral(" "));
    summary.replace(spaces, QStringLiteral(" "));
    summary = text::trim(summary);
    if (summary.isEmpty()) {
        summary = title;
    }
    // The length is counted in UTF-16 units and applies to a title used as a fallback too. The
    // ellipsis comes on top, so a cut summary can have 81 units.
    if (summary.size() <= kShareSummaryLength) {
        return summary;
    }
    qsizetype cut = kShareSummaryLength;
    // Never split a surrogate pair: half a character would reach the service as garbage.
    if (summary.at(cut - 1).isHighSurrogate()) {
        --cut;
    }
    return summary.left(cut) + kShareSummaryEllipsis;
}

} // namespace kestrine
