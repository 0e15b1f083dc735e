#pragma once

#include "core/navigation/page_context.h"
#include "core/session/learner_key.h"
#include "features/member/domain/member_plan.h"

class QWidget;

namespace kestrine {

// The purchase of `plan` for `learner` (the key of the page that shows it), started by the "购买" of
// `card`: choose the payment channel, create the order, pay in the demonstration dialog, confirm the
// order, then load that learner's status again so what shows is the service's status. The order and
// its payment are the learner's, whoever answers the dialogs: nothing is sent once another holds the
// session. Messages appear only while `card` is shown. Only one flow runs at a time
// (memberPurchaseProvider); a start while another runs does nothing.
void runMemberPurchase(QWidget* card, PageContext context, LearnerKey learner, MemberPlan plan);

} // namespace kestrine
