#pragma once

#include "core/async/coalesced_call.h"
#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QButtonGroup;
class QPushButton;

namespace kestrine {

class ErrorCard;
class IncomeEntryList;
class IncomeSummaryView;
class PaymentAccountCard;

// "收益中心": the author's available balance and totals, the payout account with its dialog, and
// the earnings or the payouts, of the learner its watcher told of (whatever the service answers for
// them shows). The widgets are built once and follow that learner's providers; a list is loaded the
// first time it shows.
class IncomePage final : public QWidget {
    Q_OBJECT
public:
    explicit IncomePage(PageContext context, QWidget* parent = nullptr);
    ~IncomePage() override;
    Q_DISABLE_COPY_MOVE(IncomePage)

    // 0 the earnings, 1 the payouts.
    int selectedList() const { return _selected; }
    void selectList(int index);

    // "loading", "failed" or "summary".
    QString summaryState() const;
    // "absent", "failed" or "account".
    QString accountState() const;
    bool isWithdrawing() const { return _withdrawing; }

    IncomeSummaryView* summaryView() const { return _summary; }
    ErrorCard* summaryError() const { return _summaryError; }
    PaymentAccountCard* accountCard() const { return _accountCard; }
    ErrorCard* accountError() const { return _accountError; }
    QPushButton* segment(int index) const;
    IncomeEntryList* recordsList() const { return _records; }
    IncomeEntryList* withdrawalsList() const { return _withdrawals; }

private:
    QWidget* setupContent();
    QWidget* setupSegments(QWidget* parent);
    // Listens to the data of the learner the watcher told of last, and shows it.
    void followLearner();
    void refresh();
    // Each section notes the failure it shows in `shownFailures`; a later section with the same
    // failure shows none of its own.
    void refreshSummary(QStringList& shownFailures);
    void refreshAccount(QStringList& shownFailures);
    void refreshLists(QStringList& shownFailures);
    void editAccount();
    QCoro::Task<> runAccountDialog();
    void withdraw();
    QCoro::Task<> runWithdraw();
    void setWithdrawing(bool withdrawing);
    void showSnackBar(const QString& text);

    PageContext _context;
    int _selected = 0;
    bool _withdrawing = false;
    bool _summaryFailed = false;
    bool _accountFailed = false;

    QWidget* _summaryLoading = nullptr;
    ErrorCard* _summaryError = nullptr;
    IncomeSummaryView* _summary = nullptr;
    PaymentAccountCard* _accountCard = nullptr;
    ErrorCard* _accountError = nullptr;
    QButtonGroup* _segments = nullptr;
    IncomeEntryList* _records = nullptr;
    IncomeEntryList* _withdrawals = nullptr;

    CoalescedCall _refresh { this, [this] { refresh(); } };
    LearnerWatcher _learner;
    ProviderSubscription _summarySubscription;
    ProviderSubscription _paymentSubscription;
    ProviderSubscription _recordsSubscription;
    ProviderSubscription _withdrawalsSubscription;
};

} // namespace kestrine
