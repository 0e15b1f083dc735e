/*
 * Loads one learner's income data for the providers. Each loader builds a short-lived service on
 * the client of that learner's guard, awaits one request and returns its result; the list loaders
 * pass on only the items. Errors are not caught, so they surface through the returned task.
 */
#include "features/income/income_providers.h"

#include "core/network/network_providers.h"
#include "core/session/account_guard.h"
#include "features/income/data/income_remote_service.h"

namespace kestrine {

namespace {

// The service for a load of one learner's data; the load is asked again when the client is rebuilt.
std::shared_ptr<IncomeRemoteService> incomeServiceOf(Ref& ref, const LearnerKey& learner)
{
    (void)ref.watch(dioProvider);
    // The watched value is discarded because the watch only records the dependency; the client
    // actually used comes from the learner's guard.
    return incomeServiceFor(learner.guard());
}

} // namespace

std::shared_ptr<IncomeRemoteService> incomeServiceFor(const AccountGuard& guard)
{
    return std::make_shared<IncomeRemoteService>(guard.client());
}

QCoro::Task<IncomeSummary> loadIncomeSummary(Ref& ref, const LearnerKey& learner)
{
    // The local pointer keeps the service alive in the coroutine frame until the reply is read.
    // Both reference parameters are used only here, before the first suspension, so nothing after
    // the await depends on their lifetime.
    std::shared_ptr<IncomeRemoteService> service = incomeServiceOf(ref, learner);
    QCoro::Task<IncomeSummary> loading = service->getSummary();
    co_return co_await std::move(loading);
}

QCoro::Task<std::optional<PaymentAccount>> loadPaymentAccount(Ref& ref, const LearnerKey& learner)
{
    std::shared_ptr<IncomeRemoteService> service = incomeServiceOf(ref, learner);
    QCoro::Task<std::optional<PaymentAccount>> loading = service->getPaymentAccount();
    co_return co_await std::move(loading);
}

QCoro::Task<std::vector<EarningRecord>> loadIncomeRecords(Ref& ref, const LearnerKey& learner)
{
    std::shared_ptr<IncomeRemoteService> service = incomeServiceOf(ref, learner);
    QCoro::Task<IncomeList<EarningRecord>> loading = service->getRecords();
    IncomeList<EarningRecord> list = co_await std::move(loading);
    co_return std::move(list.items);
}

QCoro::Task<std::vector<Withdrawal>> loadIncomeWithdrawals(Ref& ref, const LearnerKey& learner)
{
    std::shared_ptr<IncomeRemoteService> service = incomeServiceOf(ref, learner);
    QCoro::Task<IncomeList<Withdrawal>> loading = service->getWithdrawals();
    IncomeList<Withdrawal> list = co_await std::move(loading);
    co_return std::move(list.items);
}

} // namespace kestrine
