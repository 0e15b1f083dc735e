#pragma once

#include "core/json/json.h"

#include <QString>

namespace kestrine {

// The payout channels, as the service names them.
namespace payout_channels {
inline const QString kAlipay = QStringLiteral("ALIPAY");
inline const QString kWechat = QStringLiteral("WECHAT");
} // namespace payout_channels

// "支付宝" for "ALIPAY", "微信" for "WECHAT", any other channel as it is.
QString payoutChannelLabel(const QString& channel);

// The author's payout account.
struct PaymentAccount {
    qint64 id = 0;
    // "ALIPAY" or "WECHAT".
    QString channel;
    QString realName;
    QString account;

    static PaymentAccount fromJson(const Json& object);

    QString channelLabel() const { return payoutChannelLabel(channel); }

    bool operator==(const PaymentAccount&) const = default;
};

} // namespace kestrine
