#pragma once

#include "core/design_system/widgets/app_card.h"
#include "features/member/domain/member_plan.h"

class QPushButton;

namespace kestrine {

// One plan on sale: name, price per duration, monthly AI quota, selling points and the "购买"
// button, whose press asks for the purchase of this plan (its page runs it for its learner). While
// any purchase flow runs the button is disabled, so one press places at most one order.
class MemberPlanCard final : public AppCard {
    Q_OBJECT
public:
    explicit MemberPlanCard(MemberPlan plan, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MemberPlanCard)

    const MemberPlan& plan() const { return _plan; }
    QPushButton* buyButton() const { return _buy; }
    // Follows whether a purchase flow runs.
    void setBusy(bool busy);

signals:
    void purchaseRequested();

private:
    void setupHeader();

    MemberPlan _plan;
    QPushButton* _buy = nullptr;
};

} // namespace kestrine
