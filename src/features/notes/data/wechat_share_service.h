#pragma once

#include "core/async/clock.h"
#include "platform/wechat_sdk.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

class HttpClient;

// What a note shares to WeChat: its share link, a title, a short description and the address of a
// thumbnail (empty for none).
struct WechatShareRequest {
    QString pageUrl;
    QString title;
    QString description;
    QString thumbnailUrl;
    bool toTimeline = false;
};

// Sharing a note's web page to WeChat through the SDK where the platform has one. Without an SDK (as
// on this platform) it is unavailable and every share answers false at once, with no download and
// no SDK call. A share never fails: anything that goes wrong answers false.
class WechatShareService final {
public:
    static constexpr qsizetype kThumbnailLimit = 32768;

    // The thumbnail's time limits run on `clock` (the system's when none is given).
    explicit WechatShareService(
        std::shared_ptr<platform::WechatSdk> sdk = nullptr, std::shared_ptr<Clock> clock = nullptr);
    ~WechatShareService();
    WechatShareService(const WechatShareService&) = delete;
    WechatShareService& operator=(const WechatShareService&) = delete;

    QCoro::Task<bool> isAvailable();
    // True when the SDK accepted the message. The caller keeps the service alive until it answers.
    QCoro::Task<bool> shareWebPage(WechatShareRequest request);
    // Closes the service's own HTTP client (thumbnail downloads).
    void dispose();

    // The thumbnail to send for `bytes`: unchanged when they fit the limit, else the image re-encoded
    // as PNG at the first of the widths 300, 200, 120 and 80 that fits; none when nothing fits.
    static std::optional<QByteArray> fitThumbnail(const QByteArray& bytes);

private:
    QCoro::Task<std::optional<QByteArray>> fetchThumbnail(QString url);

    std::shared_ptr<platform::WechatSdk> _sdk;
    std::shared_ptr<HttpClient> _http;
};

// The description of a shared note: its markdown without images, links and marks, whitespace
// folded, at most 80 characters (then "…"); the title when nothing is left.
QString buildShareSummary(const QString& title, const QString& markdown);

} // namespace kestrine
