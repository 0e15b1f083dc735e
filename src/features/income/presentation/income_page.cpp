/*
 * Shows a learner's income summary, payout account and one of two lists, all drawn from providers
 * in the container. The widgets are built once; followLearner subscribes to the current learner's
 * providers, a change there schedules refresh, and refresh redraws the sections from top to
 * bottom. That order matters, because the sections share a list of failure texts and only the
 * first to meet a text shows it. Editing the account and withdrawing run as coroutines that can
 * outlive the page, so they hold it through a QPointer and finish by invalidating providers, which
 * brings the new data back through the same path.
 */
#include "features/income/presentation/income_page.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/errors/error_text.h"
#include "core/session/account_guard.h"
#include "features/auth/auth_providers.h"
#include "features/income/data/income_remote_service.h"
#include "features/income/domain/income_format.h"
#include "features/income/income_providers.h"
#include "features/income/presentation/income_account_dialog.h"
#include "features/income/presentation/income_entry_list.h"
#include "features/income/presentation/income_style.h"
#include "features/income/presentation/income_summary_view.h"
#include "features/income/presentation/payment_account_card.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/centered_scroll_column.h"
#include "shared/widgets/error_card.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/styled_label.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kIncomeTitle = QStringLiteral("收益中心");
const QString kIncomeRecords = QStringLiteral("收益明细");
const QString kIncomeWithdrawals = QStringLiteral("提现记录");
const QString kIncomeNoRecords = QStringLiteral("暂无收益明细");
const QString kIncomeNoWithdrawals = QStringLiteral("暂无提现记录");
const QString kIncomeBindFirst = QStringLiteral("请先绑定收款账户");
const QString kIncomeConfirmTitle = QStringLiteral("确认提现");
const QString kIncomeConfirmText = QStringLiteral("将把当前可提现余额全部提现至已绑定账户（演示）。");
const QString kIncomeCancel = QStringLiteral("取消");
const QString kIncomeSubmitted = QStringLiteral("已提交提现 ¥");
const QString kIncomeWithdrawFailed = QStringLiteral("提现失败：");

// Whether the page shows `failure` already, higher up; notes it as shown. One cause (the service
// cannot be reached, say) fails every load of the page at once, and the learner reads it once.
bool incomeShownAbove(QStringList& shown, const QString& failure)
{
    // Failures are compared by their text, so two different causes with the same wording count as
    // one and show once.
    if (shown.contains(failure)) {
        return true;
    }
    shown.append(failure);
    return false;
}

// Shows one list's state: its entries (kept while it loads again), its failure, or the spinner.
template <class T>
void incomeShowList(IncomeEntryList* list, const AsyncValue<std::vector<T>>& state, IncomeEntryRow (*toRow)(const T&),
    QStringList& shownFailures)
{
    // An error counts only once loading has ended. During a retry the list shows the value it
    // still has, or the spinner if it has none.
    if (!state.isLoading() && state.hasError()) {
        const QString failure = state.errorText();
        list->showFailure(failure, incomeShownAbove(shownFailures, failure));
    } else if (state.hasValue()) {
        std::vector<IncomeEntryRow> rows;
        rows.reserve(state.value().size());
        for (const T& entry : state.value()) {
            rows.push_back(toRow(entry));
        }
        list->showRows(rows);
    } else {
        list->showLoading();
    }
}

} // namespace

IncomePage::IncomePage(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    QVBoxLayout* column = setupPageFrame(this, QStringLiteral("IncomePage"), kIncomeTitle, _context.navigator);
    column->addWidget(setupContent(), 1);
    ProviderContainer* container = _context.container;
    // Without a container there is nothing to listen to, so the page stays as built and loads
    // nothing.
    if (!container) {
        return;
    }
    _learner = LearnerWatcher(*container, this, [this] { followLearner(); });
    // What an earlier opening loaded for this learner shows at once and is asked for again: a payout
    // or a sale may have changed it while the page was closed (a payout's reply that came after the
    // page closed reloaded nothing).
    const LearnerKey& learner = _learner.key();
    // exists is asked first, so that the check does not itself read a provider that nobody has
    // opened yet.
    const auto settled = [container](const auto& provider) {
        return container->exists(provider.key()) && !container->read(provider).isLoading();
    };
    const bool summaryKept = settled(incomeSummaryProvider(learner));
    const bool recordsKept = settled(incomeRecordsProvider(learner));
    const bool withdrawalsKept = settled(incomeWithdrawalsProvider(learner));
    // The three flags must be taken before this call. It starts listening and reading, after which
    // a provider created just now could no longer be told from one kept from an earlier opening,
    // and fresh data might be asked for twice.
    followLearner();
    if (summaryKept) {
        container->invalidate(incomeSummaryProvider(learner));
    }
    if (recordsKept) {
        container->invalidate(incomeRecordsProvider(learner));
    }
    if (withdrawalsKept) {
        container->invalidate(incomeWithdrawalsProvider(learner));
    }
}

IncomePage::~IncomePage() = default;

// Builds the sections in the order they are read. The spinner, error card and value widget of a
// section sit side by side in the column, and the refresh methods choose which of them is visible.
QWidget* IncomePage::setupContent()
{
    auto* scroll = new CenteredScrollColumn(QWIDGETSIZE_MAX, this);
    scroll->setObjectName(QStringLiteral("incomeContent"));
    QWidget* list = scroll->content();
    QVBoxLayout* column = scroll->column();
    column->setSpacing(IncomeStyle::kSectionGap);

    _summaryLoading = centeredColumn({ new BusySpinner(36, 4, AppColors::color(ColorScheme::light().primary)) }, list);
    _summaryLoading->setMinimumHeight(120);
    column->addWidget(_summaryLoading);
    _summaryError = new ErrorCard(QString(), list);
    column->addWidget(_summaryError);
    _summary = new IncomeSummaryView(list);
    connect(_summary, &IncomeSummaryView::withdrawRequested, this, &IncomePage::withdraw);
    column->addWidget(_summary);

    _accountCard = new PaymentAccountCard(list);
    connect(_accountCard, &PaymentAccountCard::clicked, this, &IncomePage::editAccount);
    column->addWidget(_accountCard);
    _accountError = new ErrorCard(QString(), list);
    column->addWidget(_accountError);

    // Must come before the two lists only for its place in the column; selectList runs inside it
    // while both list pointers are still null.
    column->addWidget(setupSegments(list));
    _records = new IncomeEntryList(kIncomeNoRecords, list);
    _records->setObjectName(QStringLiteral("incomeRecords"));
    column->addWidget(_records);
    _withdrawals = new IncomeEntryList(kIncomeNoWithdrawals, list);
    _withdrawals->setObjectName(QStringLiteral("incomeWithdrawals"));
    column->addWidget(_withdrawals);
    return scroll;
}

QWidget* IncomePage::setupSegments(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    _segments = new QButtonGroup(box);
    _segments->setExclusive(true);
    int index = 0;
    for (const QString& label : { kIncomeRecords, kIncomeWithdrawals }) {
        auto* segment = new QPushButton(label, box);
        segment->setObjectName(QStringLiteral("incomeSegment"));
        segment->setCheckable(true);
        segment->setCursor(Qt::PointingHandCursor);
        segment->setMinimumHeight(IncomeStyle::kSegmentHeight);
        // Joined segments: the outer corners round, the inner ones square.
        const bool first = index == 0;
        const QString corners = first
            ? QStringLiteral("border-top-left-radius: 18px; border-bottom-left-radius: 18px;")
            : QStringLiteral("border-top-right-radius: 18px; border-bottom-right-radius: 18px;");
        // The zero radius stands before %3, so the corner rules that follow it win. The first
        // segment thus gets 18px on its left corners and stays square on the right, and the second
        // the reverse.
        segment->setStyleSheet(
            QStringLiteral("QPushButton { min-height: %1px; border: 1px solid %2; border-radius: 0; %3 }")
                .arg(IncomeStyle::kSegmentHeight)
                .arg(AppColors::color(ColorScheme::light().outline).name(), corners));
        // The button's id is the list's number, 0 for the earnings and 1 for the payouts, so
        // idClicked can go straight to selectList.
        _segments->addButton(segment, index++);
        row->addWidget(segment, 1);
    }
    connect(_segments, &QButtonGroup::idClicked, this, &IncomePage::selectList);
    selectList(0);
    return box;
}

void IncomePage::selectList(int index)
{
    // Any index other than 1 falls back to the earnings: 5 and -1 both select 0.
    _selected = index == 1 ? 1 : 0;
    for (QAbstractButton* button : _segments->buttons()) {
        const bool chosen = _segments->id(button) == _selected;
        // The exclusive group ignores unchecking its checked button; checking the other one
        // releases it, so the loop ends right whichever comes first. setChecked does not emit
        // idClicked, so this does not call itself again.
        button->setChecked(chosen);
        setButtonVariant(button, chosen ? ButtonVariant::Tonal : ButtonVariant::Outlined);
    }
    // Null during setupSegments, when the lists do not exist yet and a refresh would reach for
    // them.
    if (_records) {
        refresh();
    }
}

QPushButton* IncomePage::segment(int index) const
{
    // An index with no button gives null, and the cast passes null through.
    return qobject_cast<QPushButton*>(_segments->button(index));
}

void IncomePage::followLearner()
{
    // The told learner's data: the members of their key, each of which holds nothing of another's.
    const LearnerKey& learner = _learner.key();
    auto again = [this](const auto&, const auto&) { _refresh.schedule(); };
    // Assigning a new subscription replaces the one held for the previous learner, so the page
    // follows a single learner's summary.
    _summarySubscription = _context.container->listen(incomeSummaryProvider(learner), again);
    _paymentSubscription = _context.container->listen(paymentAccountProvider(learner), again);
    // A list is listened to once it shows.
    _recordsSubscription = {};
    _withdrawalsSubscription = {};
    // Both list subscriptions are empty now, so refreshLists subscribes to the new learner's list
    // for the selected segment. Had they been kept, isActive would be true and the page would go
    // on listening to the previous learner.
    refresh();
}

void IncomePage::refresh()
{
    if (!_context.container) {
        return;
    }
    // Starts empty on each refresh, so a failure hidden last time shows again once the section
    // above it has recovered. If all three sections fail with the same text, only the summary's
    // card shows it.
    QStringList shownFailures;
    refreshSummary(shownFailures);
    refreshAccount(shownFailures);
    refreshLists(shownFailures);
}

void IncomePage::refreshSummary(QStringList& shownFailures)
{
    const auto summary = _context.container->read(incomeSummaryProvider(_learner.key()));
    const bool showValue = summary.hasValue();
    // Three cases follow. A finished load with an error shows the failure, even if an older value
    // is there. Otherwise a value shows, also while it is being reloaded. With neither, as in a
    // first load or a retry after a failed one, the spinner shows.
    _summaryFailed = !summary.isLoading() && summary.hasError();
    const bool failed = _summaryFailed;
    _summaryLoading->setVisible(!failed && !showValue);
    _summary->setVisible(!failed && showValue);
    if (failed) {
        _summaryError->setText(summary.errorText());
        _summaryError->setVisible(!incomeShownAbove(shownFailures, _summaryError->text()));
    } else {
        _summaryError->hide();
        if (showValue) {
            _summary->setSummary(summary.value());
        }
    }
}

void IncomePage::refreshAccount(QStringList& shownFailures)
{
    const auto payment = _context.container->read(paymentAccountProvider(_learner.key()));
    const bool showValue = payment.hasValue();
    _accountFailed = !payment.isLoading() && payment.hasError();
    const bool failed = _accountFailed;
    // This section has no spinner: during a first load neither the card nor the error shows.
    _accountCard->setVisible(!failed && showValue);
    if (failed) {
        _accountError->setText(payment.errorText());
        _accountError->setVisible(!incomeShownAbove(shownFailures, _accountError->text()));
    } else {
        _accountError->hide();
        if (showValue) {
            // The value is itself optional. A learner with no account has a loaded value holding
            // nullopt, so the card still shows and can be clicked to add one.
            _accountCard->setAccount(payment.value());
        }
    }
}

void IncomePage::refreshLists(QStringList& shownFailures)
{
    const LearnerKey& learner = _learner.key();
    auto again = [this](const auto&, const auto&) { _refresh.schedule(); };
    _records->setVisible(_selected == 0);
    _withdrawals->setVisible(_selected == 1);
    if (_selected == 0) {
        // Subscribed on first showing only. Switching to the other list keeps the subscription, so
        // coming back does not subscribe again, and a change in the hidden list just schedules a
        // refresh that draws the selected one.
        if (!_recordsSubscription.isActive()) {
            _recordsSubscription = _context.container->listen(incomeRecordsProvider(learner), again);
        }
        incomeShowList<EarningRecord>(
            _records, _context.container->read(incomeRecordsProvider(learner)), &earningRow, shownFailures);
    } else {
        if (!_withdrawalsSubscription.isActive()) {
            _withdrawalsSubscription = _context.container->listen(incomeWithdrawalsProvider(learner), again);
        }
        incomeShowList<Withdrawal>(
            _withdrawals, _context.container->read(incomeWithdrawalsProvider(learner)), &withdrawalRow, shownFailures);
    }
}

void IncomePage::editAccount()
{
    // The returned task is dropped, yet the coroutine runs on by itself. Nobody waits for it, so
    // it has to check on its own whether the page still exists.
    runAccountDialog();
}

QCoro::Task<> IncomePage::runAccountDialog()
{
    QPointer<IncomePage> self = this;
    QPointer<OverlayHost> host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host || !_context.container) {
        co_return;
    }
    // The account is the told learner's, whoever answers the dialog: their service refuses to send
    // once another holds the session.
    const LearnerKey learner = _learner.key();
    const auto payment = _context.container->read(paymentAccountProvider(learner));
    // An account that is not loaded and one that does not exist both reach the dialog as nullopt,
    // which opens it without stored details.
    const std::optional<PaymentAccount> current = payment.hasValue() ? payment.value() : std::nullopt;
    auto* dialog = new IncomeAccountDialog(current, incomeServiceFor(learner.guard()), host);
    QCoro::Task<std::optional<std::any>> shown = host->showDialog(dialog);
    co_await std::move(shown);
    // However the dialog closed, the account is fetched again.
    if (self && self->_context.container) {
        // The key was copied before the wait, so this reloads the account the dialog was opened
        // for, even if the watcher has since told of another learner.
        self->_context.container->invalidate(paymentAccountProvider(learner));
    }
}

void IncomePage::withdraw()
{
    runWithdraw();
}

QCoro::Task<> IncomePage::runWithdraw()
{
    // The flag is set before the first co_await, so a second click during the account load, the
    // question or the request finds it set and returns.
    if (_withdrawing || !_context.container) {
        co_return;
    }
    setWithdrawing(true);
    QPointer<IncomePage> self = this;
    // Runs on every way out, whether an early return, a refusal or a failure, so the button cannot
    // stay busy. The page may be gone by then, hence the check.
    auto done = qScopeGuard([self] {
        if (self) {
            self->setWithdrawing(false);
        }
    });
    ProviderContainer* container = _context.container;
    // The payout is the told learner's, whoever answers the confirmation: the service of that
    // learner refuses to send once another holds the session.
    const LearnerKey learner = _learner.key();
    std::shared_ptr<IncomeRemoteService> service = incomeServiceFor(learner.guard());
    std::optional<PaymentAccount> account;
    try {
        // Waits for the account's load instead of reading its present state, so a click made while
        // it is still loading goes on once the answer arrives.
        QCoro::Task<std::optional<PaymentAccount>> waiting = container->future(paymentAccountProvider(learner));
        account = co_await std::move(waiting);
    } catch (...) {
        // A failed load of the account shows in its card; the payout just does not start.
        co_return;
    }
    // The page may have been deleted during the wait. Each co_await here is followed by such a
    // check before a member is touched.
    if (!self) {
        co_return;
    }
    if (!account) {
        showSnackBar(kIncomeBindFirst);
        co_return;
    }
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host) {
        co_return;
    }
    // The last field of each action is the answer read below: false for cancelling, true for
    // confirming.
    std::vector<AlertAction> actions { AlertAction { kIncomeCancel, ButtonVariant::Text, false },
        AlertAction { kIncomeConfirmTitle, ButtonVariant::Filled, true } };
    QCoro::Task<std::optional<std::any>> asking
        = showAlertDialog(*host, kIncomeConfirmTitle, kIncomeConfirmText, std::move(actions));
    const std::optional<std::any> answer = co_await std::move(asking);
    const std::optional<bool> confirmed = resultAs<bool>(answer);
    // Only an explicit true goes on. Cancelling gives false, and a dialog closed without an answer
    // gives an empty optional; neither equals true, so nothing is sent.
    if (!self || confirmed != true) {
        co_return;
    }
    try {
        QCoro::Task<Withdrawal> requesting = service->withdraw();
        const Withdrawal withdrawal = co_await std::move(requesting);
        if (!self) {
            co_return;
        }
        // The request carries no amount, so the figure shown is the one in the service's reply.
        showSnackBar(kIncomeSubmitted + income_format::amount(withdrawal.amount));
        // The payout changes the balance and the list of payouts, so both are asked for again.
        // This uses the copied key, the learner the payout was made for, not whoever the watcher
        // names now.
        container->invalidate(incomeSummaryProvider(learner));
        container->invalidate(incomeWithdrawalsProvider(learner));
    } catch (...) {
        // With the page gone there is nowhere to show the failure, so it is dropped; otherwise the
        // message goes out before the scope guard lifts the busy state.
        if (self) {
            showSnackBar(kIncomeWithdrawFailed + errorText(std::current_exception()));
        }
    }
}

void IncomePage::setWithdrawing(bool withdrawing)
{
    // The flag blocks a second run and the view shows it; changing both here keeps them in step.
    _withdrawing = withdrawing;
    _summary->setBusy(withdrawing);
}

void IncomePage::showSnackBar(const QString& text)
{
    // The overlay host from the context comes first, then the one found for this widget. With
    // neither, the message is dropped.
    if (OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this)) {
        host->showSnackBar(text);
    }
}

QString IncomePage::summaryState() const
{
    if (_summaryFailed) {
        return QStringLiteral("failed");
    }
    return _summary->isHidden() ? QStringLiteral("loading") : QStringLiteral("summary");
}

QString IncomePage::accountState() const
{
    // The flag is asked, not the error card, because that card stays hidden when the summary
    // already shows the same failure.
    if (_accountFailed) {
        return QStringLiteral("failed");
    }
    // "absent" means no value has loaded yet. A learner without an account still gives "account",
    // since the card shows for them too.
    return _accountCard->isHidden() ? QStringLiteral("absent") : QStringLiteral("account");
}

} // namespace kestrine
