#pragma once

#include "core/providers/providers.h"
#include "features/member/domain/member_order.h"
#include "features/member/domain/member_plan.h"
#include "features/member/domain/member_status.h"

#include <memory>
#include <vector>

namespace kestrine {

class MemberRemoteService;

// The membership client over the shared HTTP client; rebuilt only when the client is.
std::shared_ptr<MemberRemoteService> buildMemberRemoteService(Ref& ref);
inline const Provider<std::shared_ptr<MemberRemoteService>> memberRemoteServiceProvider(buildMemberRemoteService);

// The learner's membership status. Loaded by its first reader and kept for the run; loaded again
// when invalidated (after an order confirmation), when the client is rebuilt, and when another
// learner signs in or out, so no screen shows the previous account's plan.
QCoro::Task<MemberStatus> loadMemberStatus(Ref& ref);
inline const FutureProvider<MemberStatus> memberStatusProvider(loadMemberStatus);

// The plans on sale in the service's order, fetched once per run (per client).
QCoro::Task<std::vector<MemberPlan>> loadMemberPlans(Ref& ref);
inline const FutureProvider<std::vector<MemberPlan>> memberPlansProvider(loadMemberPlans);

// The plan gate of the community: a member only with a settled status of a paying plan; while the
// status loads, or after a failed load, the learner counts as no member.
bool countsAsMember(const AsyncValue<MemberStatus>& status);

// Whether a purchase flow is under way. One flow at a time for the whole run, so a second press of
// any "购买" never places a second order.
class MemberPurchaseNotifier final : public Notifier<bool> {
public:
    bool build() override { return false; }
    // Marks a flow as started; false (and nothing changes) while another one runs.
    bool tryBegin();
    void end() { setState(false); }
};
inline const NotifierProvider<MemberPurchaseNotifier> memberPurchaseProvider(
    [] { return std::make_unique<MemberPurchaseNotifier>(); });

} // namespace kestrine
