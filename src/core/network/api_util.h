#pragma once

#include "core/json/json.h"

namespace kestrine {

// Unwraps the service's envelope {code, message, data}: non-objects and objects without `code`
// pass through; "200" gives `data` (null when absent); other codes throw the matching AppFailure.
Json extractApiData(const Json& body);

// The value as an object, or UnknownFailure "服务端返回的数据格式不正确".
const Json& requireMap(const Json& value);

} // namespace kestrine
