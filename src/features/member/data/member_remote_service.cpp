/*
 * Turns each membership call into one HTTP request and one typed reply: a coroutine builds the
 * path and body, awaits the client, then hands the decoded body to the matching static parser. The
 * parsers unwrap the service's envelope with extractApiData() before reading any field. They use
 * no member state, so they work without a client.
 */
#include "features/member/data/member_remote_service.h"

#include "core/network/api_util.h"
#include "core/network/http_client.h"
#include "core/network/path_segment.h"

namespace kestrine {

MemberRemoteService::MemberRemoteService(std::shared_ptr<HttpClient> client)
    : _client(std::move(client))
{
}

MemberStatus MemberRemoteService::parseStatus(const Json& body)
{
    return MemberStatus::fromJson(requireMap(extractApiData(body)));
}

// The list sits under "plans" inside the unwrapped data. When that key is absent, a null Json goes
// to parseObjectList() in its place.
std::vector<MemberPlan> MemberRemoteService::parsePlans(const Json& body)
{
    const Json& data = extractApiData(body);
    const Json* plans = json::find(requireMap(data), "plans");
    return parseObjectList<MemberPlan>(plans ? *plans : Json());
}

MemberOrderResult MemberRemoteService::parseOrder(const Json& body)
{
    return MemberOrderResult::fromJson(requireMap(extractApiData(body)));
}

MemberOrderConfirmation MemberRemoteService::parseConfirmation(const Json& body)
{
    return MemberOrderConfirmation::fromJson(requireMap(extractApiData(body)));
}

QString MemberRemoteService::confirmPath(const QString& orderId)
{
    // The id comes from the service's reply: one encoded segment, refused when it could name
    // another endpoint.
    return QStringLiteral("/member/order/") + pathSegment(orderId) + QStringLiteral("/confirm");
}

QCoro::Task<MemberStatus> MemberRemoteService::getStatus()
{
    QCoro::Task<HttpResponse> sending = _client->get(QStringLiteral("/member/status"));
    const HttpResponse response = co_await std::move(sending);
    co_return parseStatus(response.data);
}

QCoro::Task<std::vector<MemberPlan>> MemberRemoteService::getPlans()
{
    QCoro::Task<HttpResponse> sending = _client->get(QStringLiteral("/member/plans"));
    const HttpResponse response = co_await std::move(sending);
    co_return parsePlans(response.data);
}

// The texts are taken by value because the coroutine can outlive the caller's own strings. Both
// are QString, so the compiler won't notice a swap: the channel comes first, the plan second.
QCoro::Task<MemberOrderResult> MemberRemoteService::createOrder(QString channel, QString planId)
{
    Json body = Json::object();
    body["planId"] = json::str(planId);
    body["paymentChannel"] = json::str(channel);
    QCoro::Task<HttpResponse> sending = _client->post(QStringLiteral("/member/order"), body);
    const HttpResponse response = co_await std::move(sending);
    co_return parseOrder(response.data);
}

QCoro::Task<MemberOrderConfirmation> MemberRemoteService::confirmOrder(QString orderId, QString planId)
{
    // The path is built before the request is created, so an id that pathSegment() refuses never
    // reaches post().
    const QString path = confirmPath(orderId);
    Json body = Json::object();
    body["planId"] = json::str(planId);
    QCoro::Task<HttpResponse> sending = _client->post(path, body);
    const HttpResponse response = co_await std::move(sending);
    co_return parseConfirmation(response.data);
}

} // namespace kestrine
