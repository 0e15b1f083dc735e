#pragma once

#include "core/design_system/widgets/app_card.h"
#include "features/member/domain/member_status.h"

class QLabel;

namespace kestrine {

class LinearProgressBar;

// The learner's membership: a chip naming the plan, the end of the membership when the service
// names one, and the monthly AI quota with its bar (no bar when AI use is unlimited).
class MemberStatusCard final : public AppCard {
    Q_OBJECT
public:
    explicit MemberStatusCard(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MemberStatusCard)

    void setStatus(const MemberStatus& status);

    // "月度会员", "年度会员" or "免费版".
    static QString planLabel(const QString& planLevel);
    // "AI 额度：无限", or "AI 额度：<usage> / <quota>".
    static QString quotaText(const MemberStatus& status);

    QLabel* planChipLabel() const { return _plan; }
    QLabel* expiryLabel() const { return _expiry; }
    QLabel* quotaLabel() const { return _quota; }
    LinearProgressBar* quotaBar() const { return _bar; }

private:
    QLabel* _plan = nullptr;
    QLabel* _expiry = nullptr;
    QLabel* _quota = nullptr;
    LinearProgressBar* _bar = nullptr;
};

} // namespace kestrine
