#pragma once

#include "features/income/domain/earning_record.h"
#include "features/income/domain/withdrawal.h"

#include <QString>

namespace kestrine {

// What one card of the earnings or payouts list shows.
struct IncomeEntryRow {
    char16_t icon = 0;
    QString title;
    QString subtitle;
    QString trailing;

    bool operator==(const IncomeEntryRow&) const = default;
};

// "待结算", "已结算", "已提现", or the status as it is.
QString earningStatusWord(const QString& status);
// "处理中", "已完成", "已拒绝", or the status as it is.
QString withdrawalStatusWord(const QString& status);

// A receipt; the note's title or "笔记收益"; status word · date; "+¥" and the amount.
IncomeEntryRow earningRow(const EarningRecord& record);
// A wallet; "¥" and the amount; channel · status word · date; the status word.
IncomeEntryRow withdrawalRow(const Withdrawal& withdrawal);

} // namespace kestrine
