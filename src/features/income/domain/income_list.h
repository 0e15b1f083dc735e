#pragma once

#include <QtGlobal>

#include <vector>

namespace kestrine {

// The first page of one of the author's lists, with the number of entries the service has in all.
template <class T> struct IncomeList {
    std::vector<T> items;
    qint64 totalElements = 0;

    bool operator==(const IncomeList&) const = default;
};

} // namespace kestrine
