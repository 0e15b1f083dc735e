#include "features/income/domain/withdrawal.h"

namespace kestrine {

Withdrawal Withdrawal::fromJson(const Json& object)
{
    Withdrawal withdrawal;
    withdrawal.id = json::readInt(object, "id");
    withdrawal.amount = json::readDouble(object, "amount");
    withdrawal.channel = json::readString(object, "channel");
    withdrawal.status = json::readString(object, "status", QStringLiteral("PENDING"));
    withdrawal.createdTime = json::readString(object, "createdTime");
    // Sent but not kept; a value of another kind still fails the parse.
    json::readOptionalString(object, "account");
    json::readOptionalString(object, "realName");
    return withdrawal;
}

} // namespace kestrine
