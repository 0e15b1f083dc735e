#pragma once

#include "core/json/json.h"
#include "features/income/domain/earning_record.h"
#include "features/income/domain/income_list.h"
#include "features/income/domain/income_summary.h"
#include "features/income/domain/payment_account.h"
#include "features/income/domain/withdrawal.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

class HttpClient;

// The client of the service's creator income endpoints: the summary, the payout account, the first
// page of earnings and of payouts, and the payout request. Amounts and payout rules are the
// service's; nothing is checked here and nothing is kept between calls.
class IncomeRemoteService final {
public:
    explicit IncomeRemoteService(std::shared_ptr<HttpClient> client);

    QCoro::Task<IncomeSummary> getSummary();
    // None when the author has bound no account.
    QCoro::Task<std::optional<PaymentAccount>> getPaymentAccount();
    QCoro::Task<PaymentAccount> savePaymentAccount(QString account, QString channel, QString realName);
    // The first 20 entries of each list.
    QCoro::Task<IncomeList<EarningRecord>> getRecords();
    QCoro::Task<IncomeList<Withdrawal>> getWithdrawals();
    // Asks for a payout of the whole available balance; the service decides.
    QCoro::Task<Withdrawal> withdraw();

    // Reply readers, kept apart so they can be tested on their own; each takes the decoded body.
    static IncomeSummary parseSummary(const Json& body);
    static std::optional<PaymentAccount> parsePaymentAccount(const Json& body);
    static PaymentAccount parseSavedAccount(const Json& body);
    static IncomeList<EarningRecord> parseRecords(const Json& body);
    static IncomeList<Withdrawal> parseWithdrawals(const Json& body);
    static Withdrawal parseWithdrawal(const Json& body);

private:
    std::shared_ptr<HttpClient> _client;
};

} // namespace kestrine
