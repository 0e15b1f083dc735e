#pragma once

#include "core/json/json.h"

#include <QString>

namespace kestrine {

// One payout request of the author.
struct Withdrawal {
    qint64 id = 0;
    double amount = 0;
    // "ALIPAY" or "WECHAT".
    QString channel;
    // "PENDING", "COMPLETED" or "REJECTED"; others kept as sent; "PENDING" when absent.
    QString status = QStringLiteral("PENDING");
    // ISO-8601, as sent.
    QString createdTime;

    static Withdrawal fromJson(const Json& object);

    bool operator==(const Withdrawal&) const = default;
};

} // namespace kestrine
