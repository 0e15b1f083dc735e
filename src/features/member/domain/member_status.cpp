/*
 * Reads the learner's plan and quota from the status reply and derives the two answers screens
 * need: paying or not, and how full the bar is.
 */
#include "features/member/domain/member_status.h"

#include <algorithm>

namespace kestrine {

MemberStatus MemberStatus::fromJson(const Json& object)
{
    MemberStatus status;
    status.planLevel = json::readString(object, "planLevel", QStringLiteral("FREE"));
    status.monthlyQuota = json::readInt(object, "monthlyQuota");
    status.monthlyUsage = json::readInt(object, "monthlyUsage");
    status.memberExpires = json::readString(object, "memberExpires");
    status.unlimitedAi = json::readBool(object, "unlimitedAi");
    // Sent but not kept; a value of another kind still fails the parse.
    json::readOptionalInt(object, "remainingQuota");
    json::readOptionalBool(object, "hasCustomApiKey");
    return status;
}

bool MemberStatus::isMember() const
{
    return planLevel == QLatin1String("MEMBER") || planLevel == QLatin1String("YEARLY");
}

// 30 uses of 120 give 0.25, and 150 of 120 are held at 1. The zero check avoids dividing by zero.
double MemberStatus::quotaFraction() const
{
    if (monthlyQuota == 0) {
        return 0;
    }
    return std::clamp(double(monthlyUsage) / double(monthlyQuota), 0.0, 1.0);
}

} // namespace kestrine
