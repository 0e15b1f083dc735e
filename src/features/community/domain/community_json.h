#pragma once

#include "core/json/json.h"

#include <functional>
#include <string_view>
#include <vector>

namespace kestrine::community_json {

// The records of a list under `key`: each element that is an object is parsed by `parse`, every
// other element is skipped; a value that is no array (absent and null included) gives none.
template <class T>
std::vector<T> readRecords(const Json& object, std::string_view key, const std::function<T(const Json&)>& parse)
{
    std::vector<T> records;
    const Json* list = json::find(object, key);
    if (!list || !list->is_array()) {
        return records;
    }
    for (const Json& element : *list) {
        if (element.is_object()) {
            records.push_back(parse(element));
        }
    }
    return records;
}

// Keys the application does not keep but whose kind it checks all the same: a value of another
// kind fails the parse as a kept key would.
void checkTexts(const Json& object, std::initializer_list<std::string_view> keys);
void checkIntegers(const Json& object, std::initializer_list<std::string_view> keys);
void checkReals(const Json& object, std::initializer_list<std::string_view> keys);
void checkFlags(const Json& object, std::initializer_list<std::string_view> keys);

} // namespace kestrine::community_json
