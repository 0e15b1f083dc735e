#pragma once

#include "core/json/json.h"

#include <QString>

namespace kestrine {

// One sale of the author's paid note.
struct EarningRecord {
    qint64 id = 0;
    QString noteTitle;
    // What the author earns from the sale, in yuan.
    double netAmount = 0;
    // "PENDING_SETTLEMENT", "SETTLED" or "WITHDRAWN"; others kept as sent; empty when absent.
    QString status;
    // ISO-8601, as sent.
    QString createdTime;

    static EarningRecord fromJson(const Json& object);

    bool operator==(const EarningRecord&) const = default;
};

} // namespace kestrine
