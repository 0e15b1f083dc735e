/*
 * Reads the two order replies field by field, and also checks the kind of keys whose values are
 * dropped.
 */
#include "features/member/domain/member_order.h"

namespace kestrine {

MemberOrderResult MemberOrderResult::fromJson(const Json& object)
{
    MemberOrderResult result;
    result.success = json::readBool(object, "success");
    result.orderId = json::readString(object, "orderId");
    result.price = json::readDouble(object, "price");
    // Sent but not kept; a value of another kind still fails the parse.
    json::readOptionalString(object, "planId");
    json::readOptionalString(object, "paymentChannel");
    json::readOptionalString(object, "qrCode");
    return result;
}

// A refusal the service reports with success false still parses normally, so callers have to look
// at the flag and not rely on an error.
MemberOrderConfirmation MemberOrderConfirmation::fromJson(const Json& object)
{
    MemberOrderConfirmation confirmation;
    confirmation.success = json::readBool(object, "success");
    confirmation.message = json::readString(object, "message");
    return confirmation;
}

} // namespace kestrine
