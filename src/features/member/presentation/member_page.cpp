/*
 * Shows the membership page and keeps it in step with the session, the learner's status, the plans
 * and a running purchase. The constructor builds all widgets once; refresh() then picks what the
 * gate shows and, for a signed-in learner, lets refreshStatus() and refreshPlans() fill the two
 * sections independently. Provider changes lead back to refresh(), which reads the current values
 * afresh, so it can run at any time and any number of times. Without a container the page stays at
 * the login prompt.
 */
#include "features/member/presentation/member_page.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/app_card.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/session/account_guard.h"
#include "features/auth/auth_providers.h"
#include "features/member/member_providers.h"
#include "features/member/presentation/member_plan_card.h"
#include "features/member/presentation/member_purchase.h"
#include "features/member/presentation/member_status_card.h"
#include "features/member/presentation/member_style.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/centered_scroll_column.h"
#include "shared/widgets/error_card.h"
#include "shared/widgets/linear_progress_bar.h"
#include "shared/widgets/page_frame.h"
#include "shared/widgets/sign_in_gate.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kMemberTitle = QStringLiteral("会员权益");
const QString kMemberLoadFailed = QStringLiteral("加载失败：");
const QString kMemberLoginTitle = QStringLiteral("登录后即可查看会员权益");
const QString kMemberLoginHint = QStringLiteral("解锁更多 AI 额度、专属功能");
const QString kMemberLoginButton = QStringLiteral("立即登录");
const QString kMemberPlansHeading = QStringLiteral("选择套餐");
const QString kMemberHint = QStringLiteral("当前作为免费工具使用，暂不支持会员权益购买");

constexpr char16_t kMemberPremiumIcon = 0xe7af;
constexpr char16_t kMemberInfoIcon = 0xe88f;

QWidget* memberSpinner(QWidget* parent)
{
    return centeredColumn({ new BusySpinner(36, 4, AppColors::color(ColorScheme::light().primary)) }, parent);
}

} // namespace

MemberPage::MemberPage(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    QVBoxLayout* column = setupPageFrame(this, QStringLiteral("MemberPage"), kMemberTitle, _context.navigator);
    _gate = new SignInGate(SignInPrompt { kMemberPremiumIcon, MemberStyle::kPromptIconSize, MemberStyle::kPromptIcon,
                               kMemberLoginTitle, kMemberLoginHint, kMemberLoginButton },
        this);
    _gate->setContent(setupContent());
    connect(_gate, &SignInGate::signInRequested, this, &MemberPage::goToLogin);
    column->addWidget(_gate, 1);
    // The widgets have to exist by now, since refresh() writes to them, and the watcher has to be
    // in place before refresh() asks it for the learner.
    watchSession();
    refresh();
}

MemberPage::~MemberPage() = default;

// Creates the loading, error and value widgets of both sections side by side. Which of them is
// seen is settled later by refreshStatus() and refreshPlans().
QWidget* MemberPage::setupContent()
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* scroll = new CenteredScrollColumn(QWIDGETSIZE_MAX, this);
    scroll->setObjectName(QStringLiteral("memberContent"));
    QWidget* list = scroll->content();
    QVBoxLayout* column = scroll->column();
    column->setSpacing(MemberStyle::kSectionGap);

    _statusLoading = new LinearProgressBar(
        AppColors::color(scheme.primary), AppColors::color(scheme.surfaceContainerHighest), list);
    _statusLoading->setObjectName(QStringLiteral("memberStatusLoading"));
    column->addWidget(_statusLoading);
    _statusError = new ErrorCard(QString(), list);
    column->addWidget(_statusError);
    _statusCard = new MemberStatusCard(list);
    column->addWidget(_statusCard);

    auto* heading = styledLabel(kMemberPlansHeading, AppTypography::Role::TitleMedium, scheme.onSurface, list);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addSpacing(4);
    column->addWidget(heading);

    _plansLoading = memberSpinner(list);
    _plansLoading->setMinimumHeight(80);
    column->addWidget(_plansLoading);
    _plansError = new ErrorCard(QString(), list);
    column->addWidget(_plansError);
    _plansBox = new QWidget(list);
    _plansLayout = new QVBoxLayout(_plansBox);
    _plansLayout->setContentsMargins(0, 0, 0, 0);
    _plansLayout->setSpacing(MemberStyle::kSectionGap);
    column->addWidget(_plansBox);

    column->addWidget(setupHint(list));
    return scroll;
}

QWidget* MemberPage::setupHint(QWidget* parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* card = new AppCard(parent);
    card->setObjectName(QStringLiteral("memberHint"));
    auto* row = new QHBoxLayout(card);
    const int padding = MemberStyle::kCardPadding;
    row->setContentsMargins(padding, 12, padding, 12);
    row->setSpacing(8);
    row->addWidget(iconLabel(kMemberInfoIcon, 20, scheme.onSurfaceVariant, card));
    auto* text = styledLabel(kMemberHint, AppTypography::Role::BodySmall, scheme.onSurfaceVariant, card);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return card;
}

void MemberPage::watchSession()
{
    if (!_context.container) {
        return;
    }
    // The page is the told learner's at once: refresh() reads whose it is from the watcher.
    _learner = LearnerWatcher(*_context.container, this, [this] {
        // The status of the learner before is theirs: the page listens to the new learner's.
        _statusSubscription = {};
        // Runs after the old subscription is dropped: watchContent() subscribes only when none is
        // active, so with the old one still in place the page would go on listening to the
        // previous learner's status.
        refresh();
    });
    // A purchase starting or ending changes nothing but the cards' busy state, so this goes to
    // syncBusy() and skips the full refresh.
    _purchaseSubscription
        = _context.container->listen(memberPurchaseProvider, [this](const auto&, const auto&) { syncBusy(); });
}

void MemberPage::watchContent()
{
    // The status and the plans are asked for when the content is first shown, and kept for the run.
    if (!_statusSubscription.isActive()) {
        _statusSubscription = _context.container->listen(
            memberStatusProvider(_learner.key()), [this](const auto&, const auto&) { _refresh.schedule(); });
    }
    if (!_plansSubscription.isActive()) {
        _plansSubscription = _context.container->listen(
            memberPlansProvider, [this](const auto&, const auto&) { _refresh.schedule(); });
    }
}

// The checks run from the least known to the most: no container, failed session, session still
// settling, not signed in, and then the content. Each early return leaves the content widgets
// untouched, and the later steps rely on the earlier ones having passed.
void MemberPage::refresh()
{
    if (!_context.container) {
        _gate->showState(SignInGate::State::LoginPrompt);
        return;
    }
    const auto session = _context.container->read(sessionControllerProvider);
    // An error counts only once loading has ended, so a retry in progress is not shown as a
    // failure.
    if (session.hasError() && !session.isLoading()) {
        _gate->showFailure(kMemberLoadFailed + session.errorText());
        return;
    }
    // Whose page it is: the learner the watcher told last (the session has settled for it).
    const AccountGuard& learner = _learner.key().guard();
    if (!session.hasValue() || learner.learner().kind() == Learner::Kind::loading) {
        _gate->showState(SignInGate::State::SessionLoading);
        return;
    }
    if (!learner.isSignedIn()) {
        _gate->showState(SignInGate::State::LoginPrompt);
        return;
    }
    // Placed after the sign-in check so that the page doesn't ask for a status or plans on behalf
    // of a guest.
    watchContent();
    _gate->showState(SignInGate::State::Content);
    refreshStatus();
    refreshPlans();
    // Has to follow refreshPlans(): cards rebuilt while a purchase is running have not been told
    // of it yet.
    syncBusy();
}

// Shows exactly one of the progress bar, the error and the card. During a reload that still holds
// an earlier value the card stays, so the page doesn't flicker; once a reload has failed, the
// error takes its place even if an old value remains.
void MemberPage::refreshStatus()
{
    const auto status = _context.container->read(memberStatusProvider(_learner.key()));
    const bool showValue = status.hasValue();
    const bool failed = !status.isLoading() && status.hasError();
    _statusLoading->setVisible(!failed && !showValue);
    _statusError->setVisible(failed);
    _statusCard->setVisible(!failed && showValue);
    if (failed) {
        _statusError->setText(status.errorText());
    } else if (showValue) {
        _statusCard->setStatus(status.value());
    }
}

// Follows the same rule as the status, but separately, so failed plans leave a loaded status on
// screen and the other way round.
void MemberPage::refreshPlans()
{
    const auto plans = _context.container->read(memberPlansProvider);
    const bool failed = !plans.isLoading() && plans.hasError();
    const bool showValue = !failed && plans.hasValue();
    _plansLoading->setVisible(!failed && !showValue);
    _plansError->setVisible(failed);
    if (failed) {
        _plansError->setText(plans.errorText());
    } else if (showValue) {
        showPlans(plans.value());
    }
    // An empty list shows nothing between the heading and the hint.
    _plansBox->setVisible(showValue && !plans.value().empty());
}

void MemberPage::showPlans(const std::vector<MemberPlan>& plans)
{
    // refresh() also runs for status and session changes. Keeping the cards when the plans are
    // equal spares a rebuild and leaves a card alive while a purchase started from it is under
    // way.
    if (_shownPlans == plans) {
        return;
    }
    for (MemberPlanCard* card : _planCards) {
        card->hide();
        // Deletion waits for the event loop, as a card may still be in the middle of handling its
        // own event. Hiding it first takes it off the screen at once.
        card->deleteLater();
    }
    // Drops the pointers before the cards are really deleted, so syncBusy() can't reach a dead
    // one.
    _planCards.clear();
    for (const MemberPlan& plan : plans) {
        auto* card = new MemberPlanCard(plan, _plansBox);
        // Bought for the learner whose page it is when pressed.
        connect(card, &MemberPlanCard::purchaseRequested, this,
            [this, card] { runMemberPurchase(card, _context, _learner.key(), card->plan()); });
        _plansLayout->addWidget(card);
        _planCards.push_back(card);
    }
    _shownPlans = plans;
}

// One flag covers all cards: a purchase of one plan marks every card busy, wherever in the app it
// was started.
void MemberPage::syncBusy()
{
    if (!_context.container) {
        return;
    }
    const bool busy = _context.container->read(memberPurchaseProvider);
    for (MemberPlanCard* card : _planCards) {
        card->setBusy(busy);
    }
}

void MemberPage::goToLogin()
{
    if (_context.navigator) {
        _context.navigator->go(locations::login());
    }
}

QString MemberPage::bodyState() const
{
    return _gate->stateName();
}

QPushButton* MemberPage::loginButton() const
{
    return _gate->loginButton();
}

// isHidden() tells whether the widget itself was hidden, not whether it is on screen, so the
// answer holds even while the page or one of its parents is not shown.
QString MemberPage::statusState() const
{
    if (!_statusError->isHidden()) {
        return QStringLiteral("failed");
    }
    return _statusCard->isHidden() ? QStringLiteral("loading") : QStringLiteral("status");
}

// An empty list also counts as "plans": loading has ended without an error, although the box with
// the cards is hidden.
QString MemberPage::plansState() const
{
    if (!_plansError->isHidden()) {
        return QStringLiteral("failed");
    }
    return _plansLoading->isHidden() ? QStringLiteral("plans") : QStringLiteral("loading");
}

QString MemberPage::sessionFailureText() const
{
    return _gate->failureText();
}

} // namespace kestrine
