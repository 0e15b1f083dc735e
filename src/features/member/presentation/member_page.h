#pragma once

#include "core/async/coalesced_call.h"
#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/member/domain/member_plan.h"

#include <QWidget>

#include <vector>

class QPushButton;
class QVBoxLayout;

namespace kestrine {

class ErrorCard;
class LinearProgressBar;
class MemberPlanCard;
class MemberStatusCard;
class SignInGate;

// "会员权益": for a signed-in learner the membership status with the monthly AI quota, the plans on
// sale with their purchase flows and a fixed hint; for the local learner (or nobody) a prompt to
// sign in. The widgets are built once and follow the session, the status and the plan list.
class MemberPage final : public QWidget {
    Q_OBJECT
public:
    explicit MemberPage(PageContext context, QWidget* parent = nullptr);
    ~MemberPage() override;
    Q_DISABLE_COPY_MOVE(MemberPage)

    // "sessionLoading", "sessionFailed", "loginPrompt" or "content".
    QString bodyState() const;
    // "loading", "failed" or "status".
    QString statusState() const;
    // "loading", "failed" or "plans".
    QString plansState() const;
    QString sessionFailureText() const;

    QPushButton* loginButton() const;
    MemberStatusCard* statusCard() const { return _statusCard; }
    ErrorCard* statusError() const { return _statusError; }
    ErrorCard* plansError() const { return _plansError; }
    const std::vector<MemberPlanCard*>& planCards() const { return _planCards; }

private:
    QWidget* setupContent();
    QWidget* setupHint(QWidget* parent);
    void watchSession();
    // Listens to the status of the learner the watcher told of last (once the content shows).
    void watchContent();
    void refresh();
    void refreshStatus();
    void refreshPlans();
    void showPlans(const std::vector<MemberPlan>& plans);
    void syncBusy();
    void goToLogin();

    PageContext _context;

    SignInGate* _gate = nullptr;

    LinearProgressBar* _statusLoading = nullptr;
    ErrorCard* _statusError = nullptr;
    MemberStatusCard* _statusCard = nullptr;
    QWidget* _plansLoading = nullptr;
    ErrorCard* _plansError = nullptr;
    QWidget* _plansBox = nullptr;
    QVBoxLayout* _plansLayout = nullptr;
    std::vector<MemberPlanCard*> _planCards;
    std::optional<std::vector<MemberPlan>> _shownPlans;

    CoalescedCall _refresh { this, [this] { refresh(); } };
    LearnerWatcher _learner;
    ProviderSubscription _statusSubscription;
    ProviderSubscription _plansSubscription;
    ProviderSubscription _purchaseSubscription;
};

} // namespace kestrine
