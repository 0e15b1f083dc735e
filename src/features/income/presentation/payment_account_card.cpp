/*
 * Lays out the payout account as one row of icon, two text lines and chevron, and turns a mouse
 * release on it into clicked(). The constructor leaves both text lines empty, so setAccount() has
 * to be called once, with an account or with none, before the card says anything. The card keeps
 * no copy of the account; title() and subtitle() read back what the labels show.
 */
#include "features/income/presentation/payment_account_card.h"

#include "core/design_system/tokens/app_colors.h"
#include "features/income/presentation/income_style.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kAccountUnbound = QStringLiteral("未绑定收款账户");
const QString kAccountUnboundHint = QStringLiteral("绑定后可用于提现");
const QString kAccountBound = QStringLiteral("收款账户");
const QString kAccountSeparator = QStringLiteral(" · ");

constexpr char16_t kAccountBankIcon = 0xe84f;
constexpr char16_t kAccountChevronIcon = 0xe5cc;

} // namespace

PaymentAccountCard::PaymentAccountCard(QWidget* parent)
    : AppCard(parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    setObjectName(QStringLiteral("paymentAccountCard"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    _icon = iconLabel(kAccountBankIcon, IncomeStyle::kEntryIconSize, scheme.onSurfaceVariant, this);
    row->addWidget(_icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    _title = styledLabel(QString(), AppTypography::Role::BodyLarge, scheme.onSurface, this);
    texts->addWidget(_title);
    _subtitle = styledLabel(QString(), AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, this);
    texts->addWidget(_subtitle);
    // The stretch gives the texts all the spare width, which keeps the chevron at the right edge.
    row->addLayout(texts, 1);
    row->addWidget(iconLabel(kAccountChevronIcon, IncomeStyle::kEntryIconSize, scheme.onSurfaceVariant, this));
}

void PaymentAccountCard::setAccount(const std::optional<PaymentAccount>& account)
{
    if (account) {
        _title->setText(kAccountBound);
        _subtitle->setText(account->channelLabel() + kAccountSeparator + account->account);
    } else {
        _title->setText(kAccountUnbound);
        _subtitle->setText(kAccountUnboundHint);
    }
}

QString PaymentAccountCard::title() const
{
    return _title->text();
}

QString PaymentAccountCard::subtitle() const
{
    return _subtitle->text();
}

// Qt sends the release to the widget that took the press, even when the pointer has since moved
// off it, so the position is checked to let a user drag away and cancel. On a card 200 wide, a
// release at x = 210 gives no click.
void PaymentAccountCard::mouseReleaseEvent(QMouseEvent* event)
{
    AppCard::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
}

} // namespace kestrine
