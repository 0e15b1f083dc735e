/*
 * Connects the membership client to the providers: loaders fetch status and plans, and a flag
 * guards purchases.
 */
#include "features/member/member_providers.h"

#include "core/network/network_providers.h"
#include "core/session/account_guard.h"
#include "features/member/data/member_remote_service.h"

namespace kestrine {

std::shared_ptr<MemberRemoteService> memberServiceFor(const AccountGuard& guard)
{
    return std::make_shared<MemberRemoteService>(guard.client());
}

// The watched client is not used here; watching it makes the status load again when it is rebuilt.
// Requests go through the learner's own guard.
QCoro::Task<MemberStatus> loadMemberStatus(Ref& ref, const LearnerKey& learner)
{
    (void)ref.watch(dioProvider);
    std::shared_ptr<MemberRemoteService> service = memberServiceFor(learner.guard());
    QCoro::Task<MemberStatus> loading = service->getStatus();
    co_return co_await std::move(loading);
}

QCoro::Task<std::vector<MemberPlan>> loadMemberPlans(Ref& ref)
{
    const auto service = std::make_shared<MemberRemoteService>(ref.watch(learnerDioProvider));
    QCoro::Task<std::vector<MemberPlan>> loading = service->getPlans();
    co_return co_await std::move(loading);
}

bool countsAsMember(const AsyncValue<MemberStatus>& status)
{
    return status.isData() && status.value().isMember();
}

// The check and the set run without suspending in between, so two presses cannot both get true.
// Each true needs a later end().
bool MemberPurchaseNotifier::tryBegin()
{
    if (state()) {
        return false;
    }
    setState(true);
    return true;
}

} // namespace kestrine
