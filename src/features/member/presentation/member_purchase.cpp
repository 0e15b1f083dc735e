#include "features/member/presentation/member_purchase.h"

#include "core/errors/error_text.h"
#include "core/providers/provider_container.h"
#include "features/member/data/member_remote_service.h"
#include "features/member/member_providers.h"
#include "features/member/presentation/member_dialogs.h"
#include "shared/widgets/overlay_host.h"

#include <QPointer>
#include <QWidget>

namespace kestrine {

namespace {

const QString kPurchaseOrderRefused = QStringLiteral("下单失败");
const QString kPurchaseActivated = QStringLiteral("会员已激活");
const QString kPurchaseFailed = QStringLiteral("操作失败：");

// Ends the flow in the run-wide gate however the flow ends (the card may be gone by then).
class MemberPurchaseGuard final {
public:
    explicit MemberPurchaseGuard(ProviderContainer* container)
        : _container(container)
    {
    }
    ~MemberPurchaseGuard()
    {
        if (_container) {
            _container->notifier(memberPurchaseProvider).end();
        }
    }
    Q_DISABLE_COPY_MOVE(MemberPurchaseGuard)

private:
    QPointer<ProviderContainer> _container;
};

void memberPurchaseSnack(const QPointer<QWidget>& card, OverlayHost* host, const QString& text)
{
    if (card && host) {
        host->showSnackBar(text);
    }
}

QCoro::Task<> memberPurchaseFlow(QPointer<QWidget> card, PageContext context, LearnerKey learner, MemberPlan plan)
{
    QPointer<ProviderContainer> container = context.container;
    QPointer<OverlayHost> host = context.overlays ? context.overlays : OverlayHost::of(card);
    if (!container || !host || !container->notifier(memberPurchaseProvider).tryBegin()) {
        co_return;
    }
    MemberPurchaseGuard guard(container);
    // The order and its payment are the learner's who pressed, whoever answers the dialogs: the
    // service of that learner refuses to send once another holds the session.
    std::shared_ptr<MemberRemoteService> service = memberServiceFor(learner.guard());

    QCoro::Task<std::optional<QString>> choosing = host->showDialogFor<QString>(new PaymentChannelDialog());
    const std::optional<QString> channel = co_await std::move(choosing);
    if (!channel || !card || !host) {
        co_return;
    }
    try {
        QCoro::Task<MemberOrderResult> ordering = service->createOrder(*channel, plan.id);
        const MemberOrderResult order = co_await std::move(ordering);
        // envelope check: the order's own "success" flag, read from the data after extractApiData.
        if (!order.success) {
            memberPurchaseSnack(card, host, kPurchaseOrderRefused);
            co_return;
        }
        if (!card || !host) {
            co_return;
        }
        QCoro::Task<std::optional<bool>> paying = host->showDialogFor<bool>(new SimulatedPaymentDialog(order));
        const std::optional<bool> paid = co_await std::move(paying);
        if (paid != true || !card) {
            co_return;
        }
        QCoro::Task<MemberOrderConfirmation> confirming = service->confirmOrder(order.orderId, plan.id);
        const MemberOrderConfirmation confirmation = co_await std::move(confirming);
        if (!card || !container) {
            co_return;
        }
        // envelope check: the confirmation's own "success" flag, read from the data after extractApiData.
        memberPurchaseSnack(card, host, confirmation.success ? kPurchaseActivated : confirmation.message);
        // Whatever the answer, what shows next is the service's own status.
        container->invalidate(memberStatusProvider(learner));
    } catch (...) {
        memberPurchaseSnack(card, host, kPurchaseFailed + errorText(std::current_exception()));
    }
}

} // namespace

void runMemberPurchase(QWidget* card, PageContext context, LearnerKey learner, MemberPlan plan)
{
    memberPurchaseFlow(card, context, std::move(learner), std::move(plan));
}

} // namespace kestrine
