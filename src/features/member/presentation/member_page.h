#pragma once

#include "core/async/settled_account.h"
#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "features/member/domain/member_plan.h"

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace kestrine {

class ErrorCard;
class LinearProgressBar;
class MemberPlanCard;
class MemberStatusCard;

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

    QPushButton* loginButton() const { return _loginButton; }
    MemberStatusCard* statusCard() const { return _statusCard; }
    ErrorCard* statusError() const { return _statusError; }
    ErrorCard* plansError() const { return _plansError; }
    const std::vector<MemberPlanCard*>& planCards() const { return _planCards; }

private:
    void setupStates();
    QWidget* setupLoginPrompt();
    QWidget* setupContent();
    QWidget* setupHint(QWidget* parent);
    void watchSession();
    void watchContent();
    void scheduleRefresh();
    void refresh();
    void refreshStatus(qint64 account);
    void refreshPlans();
    void showPlans(const std::vector<MemberPlan>& plans);
    void syncBusy();
    void goToLogin();

    PageContext _context;

    QStackedLayout* _body = nullptr;
    QWidget* _sessionLoading = nullptr;
    QLabel* _sessionFailed = nullptr;
    QWidget* _loginPrompt = nullptr;
    QPushButton* _loginButton = nullptr;
    QWidget* _content = nullptr;

    LinearProgressBar* _statusLoading = nullptr;
    ErrorCard* _statusError = nullptr;
    MemberStatusCard* _statusCard = nullptr;
    QWidget* _plansLoading = nullptr;
    ErrorCard* _plansError = nullptr;
    QWidget* _plansBox = nullptr;
    QVBoxLayout* _plansLayout = nullptr;
    std::vector<MemberPlanCard*> _planCards;
    std::optional<std::vector<MemberPlan>> _shownPlans;
    SettledAccount _statusAccount;

    bool _refreshQueued = false;
    ProviderSubscription _sessionSubscription;
    ProviderSubscription _statusSubscription;
    ProviderSubscription _plansSubscription;
    ProviderSubscription _purchaseSubscription;
};

} // namespace kestrine
