#pragma once

#include "core/json/json.h"

namespace kestrine {

// The author's earnings in yuan, as the service settles them.
struct IncomeSummary {
    double totalSales = 0;
    double totalPlatformFee = 0;
    double totalNetIncome = 0;
    double pendingSettlement = 0;
    double availableBalance = 0;
    // The platform's fee as a fraction (0.1 is 10 %).
    double platformFeeRate = 0;
    // The smallest payout the service makes; 10 when the reply names none.
    double minWithdrawAmount = 10;

    // A key holding a value of the wrong kind fails with a FormatError.
    static IncomeSummary fromJson(const Json& object);

    bool operator==(const IncomeSummary&) const = default;
};

} // namespace kestrine
