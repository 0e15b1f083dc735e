#pragma once

#include "core/json/json.h"

#include <QString>

namespace kestrine {

// What the service answers to a new order.
struct MemberOrderResult {
    // The service accepted the order.
    bool success = false;
    // Needed to confirm the order.
    QString orderId;
    // The amount to pay in yuan, cents included.
    double price = 0;

    static MemberOrderResult fromJson(const Json& object);

    bool operator==(const MemberOrderResult&) const = default;
};

// What the service answers to the confirmation of an order.
struct MemberOrderConfirmation {
    bool success = false;
    // Empty when the service sends none.
    QString message;

    static MemberOrderConfirmation fromJson(const Json& object);

    bool operator==(const MemberOrderConfirmation&) const = default;
};

// The channels of a membership payment, as the order request names them.
namespace member_channels {
inline const QString kAlipay = QStringLiteral("alipay");
inline const QString kWechat = QStringLiteral("wechat");
} // namespace member_channels

} // namespace kestrine
