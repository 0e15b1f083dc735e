#include "features/income/income_providers.h"

#include "core/network/network_providers.h"
#include "core/session/account_guard.h"
#include "features/auth/auth_providers.h"
#include "features/income/data/income_remote_service.h"

namespace kestrine {

namespace {

// The service for a load of account data, built for the account that holds the session.
std::shared_ptr<IncomeRemoteService> incomeServiceFor(Ref& ref)
{
    return ref.watch(incomeRemoteServiceProvider);
}

} // namespace

std::shared_ptr<IncomeRemoteService> buildIncomeRemoteService(Ref& ref)
{
    return std::make_shared<IncomeRemoteService>(ref.watch(learnerDioProvider));
}

QCoro::Task<IncomeSummary> loadIncomeSummary(Ref& ref)
{
    std::shared_ptr<IncomeRemoteService> service = incomeServiceFor(ref);
    QCoro::Task<IncomeSummary> loading = service->getSummary();
    co_return co_await std::move(loading);
}

QCoro::Task<std::optional<PaymentAccount>> loadPaymentAccount(Ref& ref)
{
    std::shared_ptr<IncomeRemoteService> service = incomeServiceFor(ref);
    QCoro::Task<std::optional<PaymentAccount>> loading = service->getPaymentAccount();
    co_return co_await std::move(loading);
}

QCoro::Task<std::vector<EarningRecord>> loadIncomeRecords(Ref& ref)
{
    std::shared_ptr<IncomeRemoteService> service = incomeServiceFor(ref);
    QCoro::Task<IncomeList<EarningRecord>> loading = service->getRecords();
    IncomeList<EarningRecord> list = co_await std::move(loading);
    co_return std::move(list.items);
}

QCoro::Task<std::vector<Withdrawal>> loadIncomeWithdrawals(Ref& ref)
{
    std::shared_ptr<IncomeRemoteService> service = incomeServiceFor(ref);
    QCoro::Task<IncomeList<Withdrawal>> loading = service->getWithdrawals();
    IncomeList<Withdrawal> list = co_await std::move(loading);
    co_return std::move(list.items);
}

} // namespace kestrine
