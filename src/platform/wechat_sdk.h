#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine::platform {

// A web page sent to a WeChat chat or to the timeline.
struct WechatWebPageMessage {
    QString pageUrl;
    QString title;
    QString description;
    // A PNG or JPEG of at most 32 KiB, or none.
    std::optional<QByteArray> thumbnail;
    bool toTimeline = false;
};

// The WeChat Open SDK where a platform has it. This platform has none: the share service is built
// without one and reports WeChat sharing unavailable, so the screens fall back to the share sheet.
class WechatSdk {
public:
    virtual ~WechatSdk() = default;
    // Whether WeChat is installed and the application is registered with it.
    virtual QCoro::Task<bool> isInstalled() = 0;
    // True when the SDK accepted the message.
    virtual QCoro::Task<bool> sendWebPage(WechatWebPageMessage message) = 0;
};

} // namespace kestrine::platform
