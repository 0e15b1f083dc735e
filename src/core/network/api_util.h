#pragma once

#include "core/json/json.h"

#include <vector>

namespace kestrine {

// Unwraps the service's envelope {code, message, data}: non-objects and objects without `code`
// pass through; "200" gives `data` (null when absent); other codes throw the matching AppFailure.
Json extractApiData(const Json& body);

// The value as an object, or UnknownFailure "服务端返回的数据格式不正确".
const Json& requireMap(const Json& value);

// The value as a list, or UnknownFailure "服务端返回的列表格式不正确".
const Json& requireList(const Json& value);

// The objects of a list reply parsed with T::fromJson in order; elements that are not objects are
// skipped, and a reply that is not a list fails like `requireList`.
template <class T> std::vector<T> parseObjectList(const Json& value)
{
    const Json& list = requireList(value);
    std::vector<T> items;
    items.reserve(list.size());
    for (const Json& element : list) {
        if (element.is_object()) {
            items.push_back(T::fromJson(element));
        }
    }
    return items;
}

} // namespace kestrine
