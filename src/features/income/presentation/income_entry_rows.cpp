/*
 * Turns an earning or a payout into the icon and three texts of a list card. Both row makers first
 * translate the status code into a word, then join the pieces of the subtitle with the shared
 * separator. They keep no state, so equal records give equal rows, which lets the list skip a
 * rebuild.
 */
#include "features/income/presentation/income_entry_rows.h"

#include "features/income/domain/income_format.h"
#include "features/income/domain/payment_account.h"

namespace kestrine {

namespace {

const QString kEntryUntitled = QStringLiteral("笔记收益");
const QString kEntrySeparator = QStringLiteral(" · ");

constexpr char16_t kEntryReceiptIcon = 0xef6e;
constexpr char16_t kEntryWalletIcon = 0xe850;

} // namespace

// The match is exact and case-sensitive: "SETTLED" becomes "已结算", while "settled" comes back
// unchanged.
QString earningStatusWord(const QString& status)
{
    if (status == QLatin1String("PENDING_SETTLEMENT")) {
        return QStringLiteral("待结算");
    }
    if (status == QLatin1String("SETTLED")) {
        return QStringLiteral("已结算");
    }
    if (status == QLatin1String("WITHDRAWN")) {
        return QStringLiteral("已提现");
    }
    return status;
}

QString withdrawalStatusWord(const QString& status)
{
    if (status == QLatin1String("PENDING")) {
        return QStringLiteral("处理中");
    }
    if (status == QLatin1String("COMPLETED")) {
        return QStringLiteral("已完成");
    }
    if (status == QLatin1String("REJECTED")) {
        return QStringLiteral("已拒绝");
    }
    return status;
}

IncomeEntryRow earningRow(const EarningRecord& record)
{
    return IncomeEntryRow { kEntryReceiptIcon, record.noteTitle.isEmpty() ? kEntryUntitled : record.noteTitle,
        earningStatusWord(record.status) + kEntrySeparator + income_format::datePart(record.createdTime),
        QStringLiteral("+¥") + income_format::amount(record.netAmount) };
}

IncomeEntryRow withdrawalRow(const Withdrawal& withdrawal)
{
    // Worked out once because it shows twice: for "PENDING", "处理中" stands in the middle of the
    // subtitle and again as the trailing text.
    const QString status = withdrawalStatusWord(withdrawal.status);
    return IncomeEntryRow { kEntryWalletIcon, QStringLiteral("¥") + income_format::amount(withdrawal.amount),
        payoutChannelLabel(withdrawal.channel) + kEntrySeparator + status + kEntrySeparator
            + income_format::datePart(withdrawal.createdTime),
        status };
}

} // namespace kestrine
