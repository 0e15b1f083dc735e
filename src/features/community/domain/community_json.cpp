/*
 * Checks the kind of values that are not kept: each function runs the optional reader of one kind
 * over its keys and drops the results, so a failing read is its only effect. The first key that
 * fails ends the check.
 */
#include "features/community/domain/community_json.h"

namespace kestrine::community_json {

void checkTexts(const Json& object, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        json::readOptionalString(object, key);
    }
}

void checkIntegers(const Json& object, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        json::readOptionalInt(object, key);
    }
}

void checkReals(const Json& object, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        json::readOptionalDouble(object, key);
    }
}

void checkFlags(const Json& object, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        json::readOptionalBool(object, key);
    }
}

} // namespace kestrine::community_json
