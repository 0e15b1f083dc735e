#include "features/member/domain/member_plan.h"

namespace kestrine {

namespace {

// The text form of a list element: texts as they are, numbers and flags as written, anything else
// as its JSON.
QString memberPlanFeatureText(const Json& element)
{
    if (element.is_null()) {
        return QStringLiteral("null");
    }
    if (element.is_object() || element.is_array()) {
        return QString::fromStdString(element.dump());
    }
    return json::valueAsText(element).value_or(QString());
}

} // namespace

MemberPlan MemberPlan::fromJson(const Json& object)
{
    MemberPlan plan;
    plan.id = json::readString(object, "id");
    plan.name = json::readString(object, "name");
    plan.price = json::readDouble(object, "price");
    plan.durationDays = json::readInt(object, "durationDays");
    plan.quota = json::readInt(object, "quota");
    if (const Json* features = json::readArray(object, "features")) {
        for (const Json& element : *features) {
            plan.features.push_back(memberPlanFeatureText(element));
        }
    }
    // Sent but not kept; a value of another kind still fails the parse.
    json::readOptionalString(object, "currency");
    return plan;
}

} // namespace kestrine
