#pragma once

#include "features/member/domain/member_order.h"

#include <QWidget>

#include <vector>

class QPushButton;

namespace kestrine {

// "选择支付方式": one option per payment channel; closes with the channel's text ("alipay" or
// "wechat"), or with none when dismissed.
class PaymentChannelDialog final : public QWidget {
    Q_OBJECT
public:
    explicit PaymentChannelDialog(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(PaymentChannelDialog)

    // 0 "支付宝", 1 "微信支付".
    QPushButton* option(int index) const { return _options.at(size_t(index)); }

private:
    std::vector<QPushButton*> _options;
};

// "模拟支付": the order's number and amount with the demonstration note; closes with true for
// "确认支付" and false for "取消".
class SimulatedPaymentDialog final : public QWidget {
    Q_OBJECT
public:
    explicit SimulatedPaymentDialog(const MemberOrderResult& order, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SimulatedPaymentDialog)

    QPushButton* cancelButton() const { return _cancel; }
    QPushButton* confirmButton() const { return _confirm; }

private:
    QPushButton* _cancel = nullptr;
    QPushButton* _confirm = nullptr;
};

} // namespace kestrine
