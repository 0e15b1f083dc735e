#include "features/income/domain/earning_record.h"

namespace kestrine {

EarningRecord EarningRecord::fromJson(const Json& object)
{
    EarningRecord record;
    record.id = json::readInt(object, "id");
    record.noteTitle = json::readString(object, "noteTitle");
    record.netAmount = json::readDouble(object, "netAmount");
    record.status = json::readString(object, "status");
    record.createdTime = json::readString(object, "createdTime");
    // Sent but not kept; a value of another kind still fails the parse.
    for (const char* key : { "noteId", "buyerId", "orderAmount", "platformFee" }) {
        json::readOptionalDouble(object, key);
    }
    return record;
}

} // namespace kestrine
