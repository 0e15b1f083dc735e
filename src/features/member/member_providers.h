#pragma once

#include "core/providers/providers.h"
#include "core/session/learner_key.h"
#include "features/member/domain/member_order.h"
#include "features/member/domain/member_plan.h"
#include "features/member/domain/member_status.h"

#include <memory>
#include <vector>

namespace kestrine {

class AccountGuard;
class MemberRemoteService;

// The membership client for a piece of work of one learner (an order and its payment): with that
// learner's token only, and nothing sent once the learner no longer holds the session.
std::shared_ptr<MemberRemoteService> memberServiceFor(const AccountGuard& guard);

// The membership status of the learner a screen was told of (its watcher's key), asked with their
// token. Loaded by its first reader and kept for that learner's stay in the session; loaded again when invalidated
// (after an order confirmation) and when the client is rebuilt. A member holds only its learner's plan, so a screen
// told of another learner never shows the one before's.
QCoro::Task<MemberStatus> loadMemberStatus(Ref& ref, const LearnerKey& learner);
inline const FutureProviderFamily<LearnerKey, MemberStatus> memberStatusProvider(loadMemberStatus);

// The plans on sale in the service's order, fetched once per run (again for a new client, and for
// each learner of the moment, whose token the request carries as before). Not keyed: the service's
// offer is the same for every learner and names nothing of theirs.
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
