/*
 * Sends the creator income requests and turns each reply into a domain value. Every request
 * coroutine awaits the shared HttpClient and hands the response data to a static parser, which
 * unwraps it with extractApiData before reading any field. The two list requests share one query
 * and one template reader. The client pointer is the only state, and nothing is caught here, so a
 * failed request or parse reaches whoever awaits the task.
 */
#include "features/income/data/income_remote_service.h"

#include "core/network/api_util.h"
#include "core/network/http_client.h"

namespace kestrine {

namespace {

// The first page of a list: "content" must be a list; its objects are read in order and anything
// else in it is skipped; the total is "totalElements", else the number read.
template <class T> IncomeList<T> incomeListOf(const Json& body)
{
    const Json& data = extractApiData(body);
    const Json& page = requireMap(data);
    const Json* content = json::find(page, "content");
    IncomeList<T> list;
    // A missing "content" is passed on as a null Json, so an absent key and an explicit null take
    // the same path through parseObjectList.
    list.items = parseObjectList<T>(content ? *content : Json());
    // Has to follow the parsing, because the fallback counts what was kept: with no total and
    // three entries, one of them a plain string, it gives 2.
    list.totalElements = json::readOptionalInt(page, "totalElements").value_or(qint64(list.items.size()));
    return list;
}

Json incomeFirstPage()
{
    Json query = Json::object();
    // Both lists ask for page 0 with 20 entries; a longer list shows only in totalElements.
    query["page"] = 0;
    query["size"] = 20;
    return query;
}

} // namespace

IncomeRemoteService::IncomeRemoteService(std::shared_ptr<HttpClient> client)
    : _client(std::move(client))
{
}

IncomeSummary IncomeRemoteService::parseSummary(const Json& body)
{
    return IncomeSummary::fromJson(requireMap(extractApiData(body)));
}

std::optional<PaymentAccount> IncomeRemoteService::parsePaymentAccount(const Json& body)
{
    const Json& data = extractApiData(body);
    // Null means that no account is bound, which is a normal answer. It is tested before
    // requireMap, which is there to insist on an object.
    if (data.is_null()) {
        return std::nullopt;
    }
    return PaymentAccount::fromJson(requireMap(data));
}

PaymentAccount IncomeRemoteService::parseSavedAccount(const Json& body)
{
    // Null gets no special case here, unlike in parsePaymentAccount: a save has to be answered
    // with an account.
    return PaymentAccount::fromJson(requireMap(extractApiData(body)));
}

IncomeList<EarningRecord> IncomeRemoteService::parseRecords(const Json& body)
{
    return incomeListOf<EarningRecord>(body);
}

IncomeList<Withdrawal> IncomeRemoteService::parseWithdrawals(const Json& body)
{
    return incomeListOf<Withdrawal>(body);
}

Withdrawal IncomeRemoteService::parseWithdrawal(const Json& body)
{
    return Withdrawal::fromJson(requireMap(extractApiData(body)));
}

QCoro::Task<IncomeSummary> IncomeRemoteService::getSummary()
{
    QCoro::Task<HttpResponse> sending = _client->get(QStringLiteral("/income/summary"));
    const HttpResponse response = co_await std::move(sending);
    co_return parseSummary(response.data);
}

QCoro::Task<std::optional<PaymentAccount>> IncomeRemoteService::getPaymentAccount()
{
    QCoro::Task<HttpResponse> sending = _client->get(QStringLiteral("/income/payment-account"));
    const HttpResponse response = co_await std::move(sending);
    co_return parsePaymentAccount(response.data);
}

// Three strings in a row, so the compiler cannot catch a swapped pair; the order is account,
// channel, real name. They are taken by value, which keeps them in the coroutine frame.
QCoro::Task<PaymentAccount> IncomeRemoteService::savePaymentAccount(QString account, QString channel, QString realName)
{
    Json body = Json::object();
    body["channel"] = json::str(channel);
    body["realName"] = json::str(realName);
    body["account"] = json::str(account);
    QCoro::Task<HttpResponse> sending = _client->post(QStringLiteral("/income/payment-account"), body);
    const HttpResponse response = co_await std::move(sending);
    co_return parseSavedAccount(response.data);
}

QCoro::Task<IncomeList<EarningRecord>> IncomeRemoteService::getRecords()
{
    QCoro::Task<HttpResponse> sending = _client->get(QStringLiteral("/income/records"), incomeFirstPage());
    const HttpResponse response = co_await std::move(sending);
    co_return parseRecords(response.data);
}

QCoro::Task<IncomeList<Withdrawal>> IncomeRemoteService::getWithdrawals()
{
    QCoro::Task<HttpResponse> sending = _client->get(QStringLiteral("/income/withdrawals"), incomeFirstPage());
    const HttpResponse response = co_await std::move(sending);
    co_return parseWithdrawals(response.data);
}

QCoro::Task<Withdrawal> IncomeRemoteService::withdraw()
{
    // The body is an empty object: no amount is sent.
    QCoro::Task<HttpResponse> sending = _client->post(QStringLiteral("/income/withdraw"), Json::object());
    const HttpResponse response = co_await std::move(sending);
    co_return parseWithdrawal(response.data);
}

} // namespace kestrine
