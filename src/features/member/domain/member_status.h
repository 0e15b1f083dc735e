#pragma once

#include "core/json/json.h"

#include <QString>

namespace kestrine {

// The learner's plan and monthly AI quota, as the service decides them.
struct MemberStatus {
    // "FREE", "MEMBER" (monthly) or "YEARLY"; any other value is kept as sent.
    QString planLevel = QStringLiteral("FREE");
    qint64 monthlyQuota = 0;
    qint64 monthlyUsage = 0;
    // The end of the membership in the service's own wording; empty when it sends none.
    QString memberExpires;
    bool unlimitedAi = false;

    // Reads the status reply's data; a key holding a value of the wrong kind fails with a
    // FormatError, also for the keys that are only checked.
    static MemberStatus fromJson(const Json& object);

    // A paying plan: monthly or yearly membership.
    bool isMember() const;
    // The used share of the quota for the quota bar, 0 to 1; 0 when the quota is 0.
    double quotaFraction() const;

    bool operator==(const MemberStatus&) const = default;
};

} // namespace kestrine
