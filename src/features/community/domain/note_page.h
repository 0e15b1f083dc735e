#pragma once

#include <QtGlobal>

#include <vector>

namespace kestrine {

// One page of a community list, in the service's order.
template <class T> struct NotePage {
    std::vector<T> items;
    qint64 totalElements = 0;
    qint64 totalPages = 0;

    bool operator==(const NotePage&) const = default;
};

} // namespace kestrine
