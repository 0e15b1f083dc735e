#pragma once

#include "core/json/json.h"
#include "features/member/domain/member_order.h"
#include "features/member/domain/member_plan.h"
#include "features/member/domain/member_status.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace kestrine {

class HttpClient;

// The client of the service's membership endpoints: the learner's status, the plans on sale, and
// the two steps of an order (create, then confirm). It keeps nothing between calls.
class MemberRemoteService final {
public:
    explicit MemberRemoteService(std::shared_ptr<HttpClient> client);

    QCoro::Task<MemberStatus> getStatus();
    // The plans in the service's order.
    QCoro::Task<std::vector<MemberPlan>> getPlans();
    // `channel` is "alipay" or "wechat", sent as given.
    QCoro::Task<MemberOrderResult> createOrder(QString channel, QString planId);
    // The order id is one encoded path segment; an id that could leave it ("/", "?", "#", "." or
    // "..") or an empty one is refused before anything is sent.
    QCoro::Task<MemberOrderConfirmation> confirmOrder(QString orderId, QString planId);

    // Reply readers, kept apart so they can be tested on their own; each takes the decoded body.
    static MemberStatus parseStatus(const Json& body);
    static std::vector<MemberPlan> parsePlans(const Json& body);
    static MemberOrderResult parseOrder(const Json& body);
    static MemberOrderConfirmation parseConfirmation(const Json& body);
    // "/member/order/<id>/confirm"
    static QString confirmPath(const QString& orderId);

private:
    std::shared_ptr<HttpClient> _client;
};

} // namespace kestrine
