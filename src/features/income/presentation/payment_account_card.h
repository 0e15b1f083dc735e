#pragma once

#include "core/design_system/widgets/app_card.h"
#include "features/income/domain/payment_account.h"

#include <optional>

class QLabel;

namespace kestrine {

// The payout account as a tappable tile: "未绑定收款账户" with its hint, or "收款账户" with the
// channel and the account; a tap asks for the account dialog.
class PaymentAccountCard final : public AppCard {
    Q_OBJECT
public:
    explicit PaymentAccountCard(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(PaymentAccountCard)

    void setAccount(const std::optional<PaymentAccount>& account);

    QString title() const;
    QString subtitle() const;

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* _icon = nullptr;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
};

} // namespace kestrine
