#pragma once

#include "core/navigation/page_context.h"
#include "features/member/domain/member_plan.h"

class QWidget;

namespace kestrine {

// The purchase of `plan`, started by the "购买" of `card`: choose the payment channel, create the
// order, pay in the demonstration dialog, confirm the order, then load the status again so what
// shows is the service's status. Messages appear only while `card` is shown. Only one flow runs at
// a time (memberPurchaseProvider); a start while another runs does nothing.
void runMemberPurchase(QWidget* card, PageContext context, MemberPlan plan);

} // namespace kestrine
