#pragma once

#include "core/json/json.h"

#include <QString>
#include <QStringList>

namespace kestrine {

// A membership plan on sale.
struct MemberPlan {
    // Sent back when ordering.
    QString id;
    QString name;
    // In yuan, cents included (29.9).
    double price = 0;
    qint64 durationDays = 0;
    // AI uses per month.
    qint64 quota = 0;
    // Selling points, one line each.
    QStringList features;

    // Reads one plan of the plans reply; every element of "features" is kept as its text form (a
    // number 3 becomes "3"); a "features" value that is no list fails with a FormatError, as does
    // any key holding a value of the wrong kind.
    static MemberPlan fromJson(const Json& object);

    bool operator==(const MemberPlan&) const = default;
};

} // namespace kestrine
