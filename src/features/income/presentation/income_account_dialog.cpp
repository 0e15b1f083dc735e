/*
 * Shows the payout account form in an overlay and saves what was entered. The constructor builds
 * the fields and fills them from the stored account; a picked channel goes into _channel, while
 * the two texts stay in their line edits until saving. startSave collects all three and starts the
 * save coroutine, which closes the dialog on success and leaves it open on failure. The dialog may
 * be destroyed while the request runs, so the coroutine works from its own guarded copies.
 */
#include "features/income/presentation/income_account_dialog.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/errors/error_text.h"
#include "core/text/text_util.h"
#include "features/income/data/income_remote_service.h"
#include "features/income/presentation/income_style.h"
#include "shared/widgets/drop_down_box.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/styled_label.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kAccountDialogTitle = QStringLiteral("收款账户");
const QString kAccountDialogChannel = QStringLiteral("渠道");
// These two labels are the same words that payoutChannelLabel returns; change them together.
const QString kAccountDialogAlipay = QStringLiteral("支付宝");
const QString kAccountDialogWechat = QStringLiteral("微信");
const QString kAccountDialogRealName = QStringLiteral("真实姓名");
const QString kAccountDialogAccount = QStringLiteral("账号");
const QString kAccountDialogCancel = QStringLiteral("取消");
const QString kAccountDialogSave = QStringLiteral("保存");
const QString kAccountDialogSaved = QStringLiteral("已保存");
const QString kAccountDialogSaveFailed = QStringLiteral("保存失败：");

constexpr int kAccountDialogWidth = 360;

QLabel* accountDialogCaption(const QString& text, QWidget* parent)
{
    return styledLabel(text, AppTypography::Role::BodySmall, ColorScheme::light().onSurfaceVariant, parent);
}

} // namespace

// The channel starts as the stored one, or as ALIPAY when there is no account or its channel is
// empty, so there is a value to send even if the box is never touched.
IncomeAccountDialog::IncomeAccountDialog(const std::optional<PaymentAccount>& account,
    std::shared_ptr<IncomeRemoteService> service, OverlayHost* host, QWidget* parent)
    : QWidget(parent)
    , _service(std::move(service))
    , _host(host)
    , _channel(account && !account->channel.isEmpty() ? account->channel : payout_channels::kAlipay)
{
    setObjectName(QStringLiteral("IncomeAccountDialog"));
    setMinimumWidth(kAccountDialogWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(
        styledLabel(kAccountDialogTitle, AppTypography::Role::HeadlineSmall, ColorScheme::light().onSurface, this));
    // Must come before the prefill below, since setupFields creates the line edits. It also reads
    // _channel, which the initializer list has already set.
    column->addWidget(setupFields());
    if (account) {
        _realName->setText(account->realName);
        _account->setText(account->account);
    }

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    _cancel = new QPushButton(kAccountDialogCancel, this);
    setButtonVariant(_cancel, ButtonVariant::Text);
    connect(_cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    row->addWidget(_cancel);
    _save = new QPushButton(kAccountDialogSave, this);
    setButtonVariant(_save, ButtonVariant::Filled);
    connect(_save, &QPushButton::clicked, this, &IncomeAccountDialog::startSave);
    row->addWidget(_save);
    column->addLayout(row);
}

QWidget* IncomeAccountDialog::setupFields()
{
    auto* fields = new QWidget(this);
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    column->addWidget(accountDialogCaption(kAccountDialogChannel, fields));
    _channelBox = new DropDownBox(fields);
    _channelBox->setObjectName(QStringLiteral("channelBox"));
    // The label is for display only; the item data holds the service's name for the channel, which
    // chooseChannel reads back.
    _channelBox->addItem(kAccountDialogAlipay, payout_channels::kAlipay);
    _channelBox->addItem(kAccountDialogWechat, payout_channels::kWechat);
    _channelBox->setMinimumHeight(IncomeStyle::kDialogFieldHeight);
    // A stored channel of another kind stays chosen (and is sent) until an entry is picked.
    _channelBox->setCurrentIndex(_channelBox->findData(_channel));
    // QComboBox emits activated only for a choice by the user, not for setCurrentIndex. For an
    // unknown stored channel findData gives -1, the box shows no selection, and _channel keeps its
    // value.
    connect(_channelBox, &QComboBox::activated, this, &IncomeAccountDialog::chooseChannel);
    column->addWidget(_channelBox);
    column->addSpacing(6);

    column->addWidget(accountDialogCaption(kAccountDialogRealName, fields));
    _realName = new QLineEdit(fields);
    _realName->setObjectName(QStringLiteral("realNameField"));
    _realName->setPlaceholderText(kAccountDialogRealName);
    _realName->setMinimumHeight(IncomeStyle::kDialogFieldHeight);
    column->addWidget(_realName);
    column->addSpacing(6);

    column->addWidget(accountDialogCaption(kAccountDialogAccount, fields));
    _account = new QLineEdit(fields);
    _account->setObjectName(QStringLiteral("accountField"));
    _account->setPlaceholderText(kAccountDialogAccount);
    _account->setMinimumHeight(IncomeStyle::kDialogFieldHeight);
    column->addWidget(_account);
    return fields;
}

void IncomeAccountDialog::chooseChannel(int index)
{
    const QString chosen = _channelBox->itemData(index).toString();
    // An entry without data reads as an empty string and leaves the earlier channel in place.
    if (!chosen.isEmpty()) {
        _channel = chosen;
    }
}

void IncomeAccountDialog::startSave()
{
    // The returned task is dropped, and the coroutine runs on by itself. Nobody would see an
    // exception from it, which is why save catches everything.
    save(text::trim(_account->text()), _channel, text::trim(_realName->text()));
}

QCoro::Task<> IncomeAccountDialog::save(QString account, QString channel, QString realName)
{
    // Taken before the await: self turns null if the dialog is destroyed meanwhile, and the copied
    // service pointer keeps the service alive without it. After the await, use these locals and
    // not members.
    QPointer<IncomeAccountDialog> self = this;
    std::shared_ptr<IncomeRemoteService> service = _service;
    QPointer<OverlayHost> host = _host;
    try {
        QCoro::Task<PaymentAccount> saving = service->savePaymentAccount(account, channel, realName);
        co_await std::move(saving);
    } catch (...) {
        const QString failure = kAccountDialogSaveFailed + errorText(std::current_exception());
        // The dialog stays open with the typed text, so the user can try again. If it is already
        // gone, the failure is not reported, even when the host still exists.
        if (self && host) {
            host->showSnackBar(failure);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // The true sets this close apart from the one by the cancel button, which passes no result.
    // The dialog is not touched after this call; the message needs only the host, which is checked
    // on its own.
    OverlayHost::close(self, true);
    if (host) {
        host->showSnackBar(kAccountDialogSaved);
    }
}

} // namespace kestrine
