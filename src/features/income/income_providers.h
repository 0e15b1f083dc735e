#pragma once

#include "core/providers/providers.h"
#include "features/income/domain/earning_record.h"
#include "features/income/domain/income_summary.h"
#include "features/income/domain/payment_account.h"
#include "features/income/domain/withdrawal.h"

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class IncomeRemoteService;

// The creator income client over the shared HTTP client; rebuilt only when the client is.
std::shared_ptr<IncomeRemoteService> buildIncomeRemoteService(Ref& ref);
inline const Provider<std::shared_ptr<IncomeRemoteService>> incomeRemoteServiceProvider(buildIncomeRemoteService);

// The author's data, each loaded by its first reader and kept for the run; loaded again when
// invalidated, when the client is rebuilt and when another learner signs in or out, so no screen
// shows the previous account's balance, name or account number.
QCoro::Task<IncomeSummary> loadIncomeSummary(Ref& ref);
inline const FutureProvider<IncomeSummary> incomeSummaryProvider(loadIncomeSummary);

QCoro::Task<std::optional<PaymentAccount>> loadPaymentAccount(Ref& ref);
inline const FutureProvider<std::optional<PaymentAccount>> paymentAccountProvider(loadPaymentAccount);

// The first 20 earnings; the total count is dropped.
QCoro::Task<std::vector<EarningRecord>> loadIncomeRecords(Ref& ref);
inline const FutureProvider<std::vector<EarningRecord>> incomeRecordsProvider(loadIncomeRecords);

// The first 20 payouts; the total count is dropped.
QCoro::Task<std::vector<Withdrawal>> loadIncomeWithdrawals(Ref& ref);
inline const FutureProvider<std::vector<Withdrawal>> incomeWithdrawalsProvider(loadIncomeWithdrawals);

} // namespace kestrine
