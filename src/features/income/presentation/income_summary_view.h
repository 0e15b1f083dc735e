#pragma once

#include "features/income/domain/income_summary.h"

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;

namespace kestrine {

// The summary block: the available balance with the "申请提现" button on a highlighted card, then two
// rows of three tiles (sales, fees, net income; pending, fee rate, smallest payout).
class IncomeSummaryView final : public QWidget {
    Q_OBJECT
public:
    explicit IncomeSummaryView(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(IncomeSummaryView)

    void setSummary(const IncomeSummary& summary);
    // While a payout request runs the button is disabled.
    void setBusy(bool busy);

    QLabel* balanceLabel() const { return _balance; }
    QPushButton* withdrawButton() const { return _withdraw; }
    // The value shown in the tile labelled `label`, empty when there is none.
    QString tileValue(const QString& label) const;

Q_SIGNALS:
    void withdrawRequested();

private:
    QWidget* setupBalanceCard();
    QWidget* setupTile(const QString& label, QWidget* parent);

    QLabel* _balance = nullptr;
    QPushButton* _withdraw = nullptr;
    std::vector<std::pair<QString, QLabel*>> _tiles;
};

} // namespace kestrine
