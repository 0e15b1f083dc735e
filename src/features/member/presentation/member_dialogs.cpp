#include "features/member/presentation/member_dialogs.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/text/text_util.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kChannelTitle = QStringLiteral("选择支付方式");
const QString kChannelAlipay = QStringLiteral("支付宝");
const QString kChannelWechat = QStringLiteral("微信支付");
const QString kPayTitle = QStringLiteral("模拟支付");
const QString kPayOrder = QStringLiteral("订单号：");
const QString kPayAmount = QStringLiteral("金额：¥");
const QString kPayNote = QStringLiteral("（演示环境，点击确认即视为支付完成）");
const QString kPayCancel = QStringLiteral("取消");
const QString kPayConfirm = QStringLiteral("确认支付");

QLabel* memberDialogTitle(const QString& text, QWidget* parent)
{
    auto* title = styledLabel(text, AppTypography::Role::HeadlineSmall, ColorScheme::light().onSurface, parent);
    title->setObjectName(QStringLiteral("dialogTitle"));
    return title;
}

} // namespace

PaymentChannelDialog::PaymentChannelDialog(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    // The column has no side margins so that an option's hover colour reaches both edges. The
    // title's margins and the options' padding bring back the same 24 pixels, which keeps the
    // texts in line.
    column->setContentsMargins(0, 24, 0, 16);
    column->setSpacing(0);
    auto* title = memberDialogTitle(kChannelTitle, this);
    title->setContentsMargins(24, 0, 24, 12);
    column->addWidget(title);
    // Pairs what the user reads with what the order request carries. The order also sets the
    // indexes of option(), so a new channel belongs at the end.
    const std::pair<QString, QString> channels[]
        = { { kChannelAlipay, member_channels::kAlipay }, { kChannelWechat, member_channels::kWechat } };
    for (const auto& [label, channel] : channels) {
        auto* option = new QPushButton(label, this);
        option->setObjectName(QStringLiteral("paymentChannelOption"));
        option->setFlat(true);
        option->setCursor(Qt::PointingHandCursor);
        option->setMinimumHeight(44);
        option->setFont(AppTypography::font(AppTypography::Role::BodyLarge));
        option->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 0 24px; border: none; background: transparent; }"
                           "QPushButton:hover { background: %1; }")
                .arg(AppColors::color(ColorScheme::light().surfaceContainerHigh).name()));
        // The channel is copied into the lambda because the array it comes from is gone once the
        // constructor returns, long before a click.
        connect(option, &QPushButton::clicked, this, [this, value = channel] { OverlayHost::close(this, value); });
        column->addWidget(option);
        _options.push_back(option);
    }
}

// The order is read only while the dialog is built and no reference to it is kept, so it need not
// outlive the constructor.
SimulatedPaymentDialog::SimulatedPaymentDialog(const MemberOrderResult& order, QWidget* parent)
    : QWidget(parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addWidget(memberDialogTitle(kPayTitle, this));
    column->addSpacing(8);
    auto* orderLine
        = styledLabel(kPayOrder + order.orderId, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, this);
    orderLine->setObjectName(QStringLiteral("paymentOrder"));
    orderLine->setWordWrap(true);
    column->addWidget(orderLine);
    auto* amount = styledLabel(
        kPayAmount + text::wholeOrCents(order.price), AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, this);
    amount->setObjectName(QStringLiteral("paymentAmount"));
    column->addWidget(amount);
    auto* note = styledLabel(kPayNote, AppTypography::Role::BodySmall, scheme.onSurfaceVariant, this);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addSpacing(16);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    // The leading stretch pushes both buttons to the right edge.
    row->addStretch(1);
    _cancel = new QPushButton(kPayCancel, this);
    setButtonVariant(_cancel, ButtonVariant::Text);
    connect(_cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this, false); });
    row->addWidget(_cancel);
    _confirm = new QPushButton(kPayConfirm, this);
    setButtonVariant(_confirm, ButtonVariant::Filled);
    connect(_confirm, &QPushButton::clicked, this, [this] { OverlayHost::close(this, true); });
    row->addWidget(_confirm);
    column->addLayout(row);
}

} // namespace kestrine
