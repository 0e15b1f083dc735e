#pragma once

#include "features/income/domain/payment_account.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kestrine {

class IncomeRemoteService;
class OverlayHost;

// "收款账户": the channel, the real name and the account. "保存" sends them as typed (trimmed);
// success closes the dialog with true and shows "已保存", a failure shows "保存失败：" and keeps
// the dialog open with the fields as they are. "取消" closes it and sends nothing.
class IncomeAccountDialog final : public QWidget {
    Q_OBJECT
public:
    IncomeAccountDialog(const std::optional<PaymentAccount>& account, std::shared_ptr<IncomeRemoteService> service,
        OverlayHost* host, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(IncomeAccountDialog)

    // The channel that will be sent: "ALIPAY" at first, a stored channel, or the chosen entry.
    const QString& channel() const { return _channel; }

    QComboBox* channelBox() const { return _channelBox; }
    QLineEdit* realNameField() const { return _realName; }
    QLineEdit* accountField() const { return _account; }
    QPushButton* cancelButton() const { return _cancel; }
    QPushButton* saveButton() const { return _save; }

private:
    QWidget* setupFields();
    void chooseChannel(int index);
    void startSave();
    QCoro::Task<> save(QString account, QString channel, QString realName);

    std::shared_ptr<IncomeRemoteService> _service;
    QPointer<OverlayHost> _host;
    QString _channel;
    QComboBox* _channelBox = nullptr;
    QLineEdit* _realName = nullptr;
    QLineEdit* _account = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _save = nullptr;
};

} // namespace kestrine
