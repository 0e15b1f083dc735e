#pragma once

#include "core/providers/providers.h"
#include "core/session/learner_key.h"
#include "features/income/domain/earning_record.h"
#include "features/income/domain/income_summary.h"
#include "features/income/domain/payment_account.h"
#include "features/income/domain/withdrawal.h"

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class AccountGuard;
class IncomeRemoteService;

// The creator income client for a piece of work of one learner: with that learner's token only, and
// nothing sent once the learner no longer holds the session (see AccountGuard).
std::shared_ptr<IncomeRemoteService> incomeServiceFor(const AccountGuard& guard);

// The author's data of the learner a screen was told of (its watcher's key), each loaded by its first
// reader and kept for that learner's stay in the session, asked with that learner's token; loaded again when
// invalidated and when the client is rebuilt. A member holds only its learner's balance, name or account number, so a
// screen told of another learner reads another member and never shows the one before's.
QCoro::Task<IncomeSummary> loadIncomeSummary(Ref& ref, const LearnerKey& learner);
inline const FutureProviderFamily<LearnerKey, IncomeSummary> incomeSummaryProvider(loadIncomeSummary);

QCoro::Task<std::optional<PaymentAccount>> loadPaymentAccount(Ref& ref, const LearnerKey& learner);
inline const FutureProviderFamily<LearnerKey, std::optional<PaymentAccount>> paymentAccountProvider(loadPaymentAccount);

// The first 20 earnings; the total count is dropped.
QCoro::Task<std::vector<EarningRecord>> loadIncomeRecords(Ref& ref, const LearnerKey& learner);
inline const FutureProviderFamily<LearnerKey, std::vector<EarningRecord>> incomeRecordsProvider(loadIncomeRecords);

// The first 20 payouts; the total count is dropped.
QCoro::Task<std::vector<Withdrawal>> loadIncomeWithdrawals(Ref& ref, const LearnerKey& learner);
inline const FutureProviderFamily<LearnerKey, std::vector<Withdrawal>> incomeWithdrawalsProvider(loadIncomeWithdrawals);

} // namespace kestrine
