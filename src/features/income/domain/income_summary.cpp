/*
 * Builds an income summary from one JSON object, reading each figure by its key.
 */
#include "features/income/domain/income_summary.h"

namespace kestrine {

IncomeSummary IncomeSummary::fromJson(const Json& object)
{
    IncomeSummary summary;
    summary.totalSales = json::readDouble(object, "totalSales");
    summary.totalPlatformFee = json::readDouble(object, "totalPlatformFee");
    summary.totalNetIncome = json::readDouble(object, "totalNetIncome");
    summary.pendingSettlement = json::readDouble(object, "pendingSettlement");
    summary.availableBalance = json::readDouble(object, "availableBalance");
    summary.platformFeeRate = json::readDouble(object, "platformFeeRate");
    // The last argument repeats the member's default of 10, so keep the two in step when changing
    // either.
    summary.minWithdrawAmount = json::readDouble(object, "minWithdrawAmount", 10);
    return summary;
}

} // namespace kestrine
