// The membership page on the real root view offscreen, against a loopback stub of the service: the
// sign-in prompt, the status and the plans, and the purchase flow driven through its dialogs.
#include "core/navigation/locations.h"
#include "features/member/member_providers.h"
#include "features/member/presentation/member_dialogs.h"
#include "features/member/presentation/member_page.h"
#include "features/member/presentation/member_plan_card.h"
#include "features/member/presentation/member_purchase.h"
#include "features/member/presentation/member_status_card.h"
#include "shared/widgets/error_card.h"
#include "shared/widgets/linear_progress_bar.h"

#include "page_fixture.h"

#include "app/app_router.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Builds a status reply whose defaults are 5 of 100 used and no expiry. The quota is limited in
// all of them; the unlimited case is covered on the status card alone.
Json memberStatusJson(const char* plan, qint64 usage = 5, qint64 quota = 100, const char* expires = "")
{
    return ok({ { "planLevel", plan }, { "monthlyQuota", quota }, { "monthlyUsage", usage },
        { "memberExpires", expires }, { "unlimitedAi", false } });
}

// The first plan has a quota and features, one of them a number, and the second leaves both out,
// so the two cards cover a full and a sparse plan.
Json memberPlansJson()
{
    return ok({ { "plans",
        Json::array({ Json { { "id", "monthly" }, { "name", "月度会员" }, { "price", 29 }, { "durationDays", 30 },
                          { "quota", 500 }, { "features", Json::array({ "深度解析", 3 }) } },
            Json { { "id", "yearly" }, { "name", "年度会员" }, { "price", 199 }, { "durationDays", 365 } } }) } });
}

// Answers the whole purchase path in advance: status, plans, order and confirmation. A test opens
// the page, waits on showsContent(), and then drives a purchase with buy(), chooseChannel() and
// pay() in that order, since each dialog exists only after the step before it.
struct MemberPageFixture {
    PageFixture f;

    // The session goes into the page fixture at construction, so it is in place before any page
    // loads. Passing the local session gives a learner who is not signed in.
    explicit MemberPageFixture(std::optional<SessionSnapshot> session = signedInSession())
        : f(std::move(session))
    {
        f.answer("GET", "/api/member/status", memberStatusJson("FREE"));
        f.answer("GET", "/api/member/plans", memberPlansJson());
        // The order's price of 25 differs from the plan's 29, so a test can tell which of the two
        // a dialog shows.
        f.answer("POST", "/api/member/order", ok({ { "success", true }, { "orderId", "ord-1" }, { "price", 25 } }));
        // The order id is part of this path, so the answer fits only an order that came back as
        // "ord-1".
        f.answer("POST", "/api/member/order/ord-1/confirm", ok({ { "success", true }, { "message", "ok" } }));
    }

    MemberPage* page() { return f.find<MemberPage>(); }
    // Needs the signed-in body and both sections past "loading". A failed section passes as well,
    // which the test of the load failures relies on.
    bool showsContent()
    {
        return waitUntil([this] {
            return page() && page()->bodyState() == s("content") && page()->statusState() != s("loading")
                && page()->plansState() != s("loading");
        });
    }
    // Valid only once the plans have loaded; until then there are no cards to index.
    MemberPlanCard* card(int index) { return page()->planCards().at(size_t(index)); }
    void buy(int index) { QTest::mouseClick(card(index)->buyButton(), Qt::LeftButton); }
    // Option 0 is sent as "alipay" and option 1 as "wechat". A missing dialog leaves this helper
    // through ASSERT_TRUE, which returns from the helper and not from the test that called it.
    void chooseChannel(int option)
    {
        PaymentChannelDialog* dialog = f.dialog<PaymentChannelDialog>();
        ASSERT_TRUE(dialog);
        QTest::mouseClick(dialog->option(option), Qt::LeftButton);
    }
    // The payment dialog opens only after the service has accepted the order, so by this time one
    // order has been placed whichever button is pressed.
    void pay(bool confirm)
    {
        SimulatedPaymentDialog* dialog = f.dialog<SimulatedPaymentDialog>();
        ASSERT_TRUE(dialog);
        QTest::mouseClick(confirm ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
    }
    // The purchase flag is read from the container, where it covers the whole flow. The modal
    // count alone would also be zero while an order is on its way.
    bool idle()
    {
        return waitUntil(
            [this] { return !f.container().read(memberPurchaseProvider) && f.overlays()->modalCount() == 0; });
    }
};

TEST(MemberPage, TheLocalLearnerIsAskedToSignInOnBothRoutes)
{
    for (const char* route : { "/member", "/profile/member" }) {
        // A new fixture for each route, so the request counts below start from zero both times.
        MemberPageFixture m(SessionSnapshot::local());
        m.f.go(s(route));
        ASSERT_TRUE(m.page()) << route;
        EXPECT_EQ(m.page()->bodyState(), s("loginPrompt")) << route;
        EXPECT_EQ(m.page()->loginButton()->text(), s("立即登录"));
        QTest::mouseClick(m.page()->loginButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return m.f.harness().router().location() == s("/login"); })) << route;
        // Nothing is asked of the service for a learner who is not signed in.
        EXPECT_EQ(m.f.requests("/api/member/status"), 0u);
        EXPECT_EQ(m.f.requests("/api/member/plans"), 0u);
    }
}

TEST(MemberPage, StatusPlansAndTheHint)
{
    MemberPageFixture m;
    // More used than allowed, so that the text and the bar differ: the label shows 150 / 100 as it
    // is, while the bar stops at full.
    m.f.answer("GET", "/api/member/status", memberStatusJson("YEARLY", 150, 100, "2025-12-31"));
    m.f.go(locations::profileMember());
    ASSERT_TRUE(m.showsContent());
    MemberStatusCard* status = m.page()->statusCard();
    EXPECT_EQ(status->planChipLabel()->text(), s("年度会员"));
    EXPECT_EQ(status->expiryLabel()->text(), s("有效期至 2025-12-31"));
    EXPECT_EQ(status->quotaLabel()->text(), s("AI 额度：150 / 100"));
    EXPECT_FALSE(status->quotaBar()->isHidden());
    EXPECT_EQ(status->quotaBar()->value(), 1.0); // clamped

    ASSERT_EQ(m.page()->planCards().size(), 2u);
    // Collects the texts of all labels with one object name. A list is needed because a card has
    // one label per feature, and comparing lists also catches a label too many.
    auto texts = [&](int index, const char* name) {
        QStringList out;
        for (QLabel* label : m.card(index)->findChildren<QLabel*>(QLatin1String(name))) {
            out << label->text();
        }
        return out;
    };
    EXPECT_EQ(texts(0, "memberPlanName"), QStringList { s("月度会员") });
    EXPECT_EQ(texts(0, "memberPlanPrice"), QStringList { s("¥29") });
    EXPECT_EQ(texts(0, "memberPlanDuration"), QStringList { s("/30天") });
    EXPECT_EQ(texts(0, "memberPlanQuota"), QStringList { s("每月 AI 额度 500 次") });
    // The number 3 in the reply is shown as text and not dropped.
    EXPECT_EQ(texts(0, "memberPlanFeature"), (QStringList { s("深度解析"), s("3") }));
    EXPECT_TRUE(texts(1, "memberPlanFeature").isEmpty());
    EXPECT_TRUE(m.page()->findChild<QWidget*>(QStringLiteral("memberHint"))->isVisible());

    // A second visit shows the kept values without asking again.
    m.f.go(locations::notes());
    m.f.go(locations::member());
    ASSERT_TRUE(m.showsContent());
    // The first visit came through the profile route and this one through the other, yet both use
    // the same kept values.
    EXPECT_EQ(m.f.requests("/api/member/status"), 1u);
    EXPECT_EQ(m.f.requests("/api/member/plans"), 1u);
}

// Feeds replies straight into a card, without page or service, to cover states that the page tests
// do not reach.
TEST(MemberPage, StatusCardTable)
{
    // Here bar and expiry say whether the widget shows, and fill is the value of the bar. An empty
    // reply reads as the free plan with 0 / 0, and an unknown plan level reads as free too. A
    // quota of 0 gives a fill of 0 and no division. Unlimited use hides the bar, and the expiry is
    // shown whatever its text.
    const struct {
        Json data;
        const char* chip;
        const char* quota;
        bool bar;
        double fill;
        bool expiry;
    } cases[] = {
        { Json::object(), "免费版", "AI 额度：0 / 0", true, 0, false },
        { Json { { "planLevel", "MEMBER" }, { "monthlyUsage", 5 }, { "monthlyQuota", 0 } }, "月度会员",
            "AI 额度：5 / 0", true, 0, false },
        { Json { { "planLevel", "VIP" }, { "monthlyUsage", 25 }, { "monthlyQuota", 100 } }, "免费版",
            "AI 额度：25 / 100", true, 0.25, false },
        { Json { { "unlimitedAi", true }, { "monthlyQuota", 0 }, { "memberExpires", "明年" } }, "免费版",
            "AI 额度：无限", false, 0, true },
    };
    for (const auto& c : cases) {
        MemberStatusCard card;
        card.setStatus(MemberStatus::fromJson(c.data));
        EXPECT_EQ(card.planChipLabel()->text(), s(c.chip)) << c.data.dump();
        EXPECT_EQ(card.quotaLabel()->text(), s(c.quota)) << c.data.dump();
        // The card itself is not shown here, so isVisible() would be false for all its parts.
        // isHidden() tells what the card chose to hide.
        EXPECT_EQ(!card.quotaBar()->isHidden(), c.bar) << c.data.dump();
        // The value is optional. The fallback of -1 matches no case, so a bar without a value
        // fails.
        EXPECT_DOUBLE_EQ(card.quotaBar()->value().value_or(-1), c.fill) << c.data.dump();
        EXPECT_EQ(!card.expiryLabel()->isHidden(), c.expiry) << c.data.dump();
    }
}

TEST(MemberPage, LoadFailuresShowInTheirOwnSection)
{
    MemberPageFixture m;
    // A code of 402 gives the quota failure with a fixed sentence; the message of the reply does
    // not appear in it.
    m.f.answer("GET", "/api/member/status", Json { { "code", 402 }, { "message", "额度" } });
    // A successful reply without the "plans" list. It must count as a malformed reply and not as
    // an empty offer.
    m.f.answer("GET", "/api/member/plans", ok({ { "items", Json::array() } }));
    m.f.go(locations::member());
    ASSERT_TRUE(m.showsContent());
    EXPECT_EQ(m.page()->statusState(), s("failed"));
    EXPECT_EQ(m.page()->statusError()->text(), s("QuotaFailure: AI 额度不足，请升级会员"));
    EXPECT_EQ(m.page()->plansState(), s("failed"));
    EXPECT_EQ(m.page()->plansError()->text(), s("UnknownFailure: 服务端返回的列表格式不正确"));
}

// Follows a purchase to its end and then holds the status reload, to see what the page and the
// member check say in between.
TEST(MemberPage, PurchaseRunsThroughBothDialogsAndShowsTheServicesStatus)
{
    MemberPageFixture m;
    m.f.go(locations::member());
    ASSERT_TRUE(m.showsContent());
    EXPECT_EQ(m.page()->statusCard()->planChipLabel()->text(), s("免费版"));

    RouteGate statusGate;
    m.f.answer("GET", "/api/member/status", memberStatusJson("MEMBER", 0, 500), &statusGate);
    // Closed once the first status is on screen, so it holds back only the reload that follows the
    // confirmation.
    statusGate.close();
    m.buy(0);
    m.chooseChannel(1);
    SimulatedPaymentDialog* payment = m.f.dialog<SimulatedPaymentDialog>();
    ASSERT_TRUE(payment);
    // The amount is the order's, not the plan's.
    EXPECT_EQ(payment->findChild<QLabel*>(QStringLiteral("paymentOrder"))->text(), s("订单号：ord-1"));
    EXPECT_EQ(payment->findChild<QLabel*>(QStringLiteral("paymentAmount"))->text(), s("金额：¥25"));
    // The open payment dialog has confirmed nothing yet; the confirmation goes out when its button
    // is pressed.
    EXPECT_EQ(m.f.requests("/api/member/order/ord-1/confirm"), 0u);
    m.pay(true);
    ASSERT_TRUE(waitUntil([&] { return m.f.snackBar() == s("会员已激活"); }));
    EXPECT_EQ(
        m.f.stub.requestsTo("/api/member/order").front().body, R"({"planId":"monthly","paymentChannel":"wechat"})");
    // The confirmation names the plan in its body and the order in its path.
    EXPECT_EQ(m.f.stub.requestsTo("/api/member/order/ord-1/confirm").front().body, R"({"planId":"monthly"})");

    // Until the service answers, the page still shows the status it had; the gate counts no member.
    ASSERT_TRUE(waitUntil([&] { return m.f.requests("/api/member/status") == 2u; }));
    // Gives the page time to react to the reload before its state is read, so that a switch to
    // "loading" would be seen.
    m.f.harness().settle();
    EXPECT_EQ(m.page()->statusState(), s("status"));
    EXPECT_EQ(m.page()->statusCard()->planChipLabel()->text(), s("免费版"));
    // The kept value and the member check differ on purpose here: the page may go on showing the
    // old status, but a status that is loading again does not count as membership.
    EXPECT_FALSE(countsAsMember(m.f.container().read(memberStatusProvider(learnerKeyOf(m.f.container())))));
    statusGate.open();
    ASSERT_TRUE(waitUntil([&] { return m.page()->statusCard()->planChipLabel()->text() == s("月度会员"); }));
    EXPECT_TRUE(countsAsMember(m.f.container().read(memberStatusProvider(learnerKeyOf(m.f.container())))));
    // A purchase reloads the status and leaves the plans alone.
    EXPECT_EQ(m.f.requests("/api/member/plans"), 1u);
}

TEST(MemberPage, PricesKeepTheirCents)
{
    MemberPageFixture m;
    m.f.answer("GET", "/api/member/plans",
        ok({ { "plans",
            Json::array(
                { Json { { "id", "monthly" }, { "name", "月度会员" }, { "price", 29.9 }, { "durationDays", 30 } },
                    Json { { "id", "yearly" }, { "name", "年度会员" }, { "price", 199.0 },
                        { "durationDays", 365 } } }) } }));
    m.f.answer("POST", "/api/member/order", ok({ { "success", true }, { "orderId", "ord-1" }, { "price", 25.5 } }));
    m.f.go(locations::member());
    ASSERT_TRUE(m.showsContent());
    ASSERT_EQ(m.page()->planCards().size(), 2u);
    // Cents appear only when there are some: 29.9 becomes ¥29.90, while 199.0 stays ¥199. The
    // payment dialog below follows the same rule with the order's 25.5.
    EXPECT_EQ(m.card(0)->findChild<QLabel*>(QStringLiteral("memberPlanPrice"))->text(), s("¥29.90"));
    EXPECT_EQ(m.card(1)->findChild<QLabel*>(QStringLiteral("memberPlanPrice"))->text(), s("¥199"));
    m.buy(0);
    m.chooseChannel(1);
    SimulatedPaymentDialog* payment = m.f.dialog<SimulatedPaymentDialog>();
    ASSERT_TRUE(payment);
    EXPECT_EQ(payment->findChild<QLabel*>(QStringLiteral("paymentAmount"))->text(), s("金额：¥25.50"));
    m.pay(false);
    // Waits for the cancelled flow to finish, so that none is left running when the fixture is
    // destroyed.
    ASSERT_TRUE(m.idle());
}

TEST(MemberPage, ARefusedConfirmationLeavesTheStatusAsTheServiceHasIt)
{
    MemberPageFixture m;
    // The request itself succeeds and only the success flag says no. The snack bar then shows the
    // message of the service as it came, without a prefix.
    m.f.answer("POST", "/api/member/order/ord-1/confirm", ok({ { "success", false }, { "message", "支付未完成" } }));
    m.f.go(locations::member());
    ASSERT_TRUE(m.showsContent());
    m.buy(1);
    m.chooseChannel(0);
    m.pay(true);
    ASSERT_TRUE(waitUntil([&] { return m.f.snackBar() == s("支付未完成"); }));
    // Reloaded all the same; the service still says free.
    ASSERT_TRUE(waitUntil([&] { return m.f.requests("/api/member/status") == 2u; }));
    ASSERT_TRUE(m.idle());
    // Lets the reloaded status reach the card, which would otherwise still show the old plan in
    // any case.
    m.f.harness().settle();
    EXPECT_EQ(m.page()->statusCard()->planChipLabel()->text(), s("免费版"));
    EXPECT_FALSE(countsAsMember(m.f.container().read(memberStatusProvider(learnerKeyOf(m.f.container())))));
    EXPECT_EQ(
        m.f.stub.requestsTo("/api/member/order").front().body, R"({"planId":"yearly","paymentChannel":"alipay"})");
}

// Four purchases stop at different points on one page. The counts run on from one to the next, and
// each flow must be idle before the next press, because a running purchase ignores a new start.
TEST(MemberPage, FlowsThatEndEarlySendNothingFurther)
{
    MemberPageFixture m;
    m.f.go(locations::member());
    ASSERT_TRUE(m.showsContent());

    // Dismissing the channel dialog sends nothing.
    m.buy(0);
    ASSERT_TRUE(m.f.dialog<PaymentChannelDialog>());
    m.f.overlays()->closeTop();
    ASSERT_TRUE(m.idle());
    EXPECT_EQ(m.f.requests("/api/member/order"), 0u);

    // Cancelling the payment confirms nothing and says nothing.
    m.buy(0);
    m.chooseChannel(0);
    m.pay(false);
    ASSERT_TRUE(m.idle());
    // The order was placed before the payment dialog opened, so it counts although the payment was
    // cancelled.
    EXPECT_EQ(m.f.requests("/api/member/order"), 1u);
    EXPECT_EQ(m.f.requests("/api/member/order/ord-1/confirm"), 0u);
    EXPECT_EQ(m.f.snackBar(), QString());

    // An order the service refuses shows "下单失败" and no payment dialog.
    m.f.answer("POST", "/api/member/order", ok({ { "orderId", "ord-2" } }));
    // The reply has an order id but no success flag, and a missing flag counts as a refusal.
    m.buy(0);
    m.chooseChannel(0);
    ASSERT_TRUE(waitUntil([&] { return m.f.snackBar() == s("下单失败"); }));
    ASSERT_TRUE(m.idle());
    m.f.overlays()->clearSnackBars();

    // A failed request ends the flow with "操作失败：" and the failure's text form.
    m.f.answer("POST", "/api/member/order", Json { { "code", 500 }, { "message", "下单服务不可用" } });
    m.buy(0);
    m.chooseChannel(0);
    ASSERT_TRUE(waitUntil([&] { return m.f.snackBar() == s("操作失败：UnknownFailure: 下单服务不可用"); }));
    ASSERT_TRUE(m.idle());
    // Only the load at opening: without a confirmation request, none of these flows asks for the
    // status again.
    EXPECT_EQ(m.f.requests("/api/member/status"), 1u);
}

// Tries to start a second purchase at three moments: right after the first press, by a press while
// the order is on its way, and by calling the flow itself.
TEST(MemberPage, ADoublePressPlacesOneOrder)
{
    MemberPageFixture m;
    m.f.go(locations::member());
    ASSERT_TRUE(m.showsContent());
    RouteGate orderGate;
    // Holds the order's reply, so the purchase is still running during the checks below.
    orderGate.close();
    m.f.answer(
        "POST", "/api/member/order", ok({ { "success", true }, { "orderId", "ord-1" }, { "price", 29 } }), &orderGate);

    QTest::mouseClick(m.card(0)->buyButton(), Qt::LeftButton);
    // Pressed before the channel dialog has been answered. One choice then has to be enough for
    // the rest of the flow.
    QTest::mouseClick(m.card(0)->buyButton(), Qt::LeftButton);
    m.chooseChannel(0);
    ASSERT_TRUE(waitUntil([&] { return m.f.requests("/api/member/order") == 1u; }));
    // While the order is on its way every "购买" is disabled, and a start from anywhere does nothing.
    EXPECT_FALSE(m.card(0)->buyButton()->isEnabled());
    EXPECT_FALSE(m.card(1)->buyButton()->isEnabled());
    QTest::mouseClick(m.card(1)->buyButton(), Qt::LeftButton);
    // Goes around the disabled button and calls the purchase directly. It must still do nothing,
    // so the guard lies in the flow as well as in the button.
    runMemberPurchase(m.card(1), PageContext { &m.f.container(), nullptr, m.f.overlays() },
        learnerKeyOf(m.f.container()), m.card(1)->plan());
    m.f.harness().settle();
    // No channel dialog from the extra starts, and no payment dialog yet, since the order has no
    // reply.
    EXPECT_EQ(m.f.overlays()->modalCount(), 0);

    orderGate.open();
    m.pay(true);
    ASSERT_TRUE(waitUntil([&] { return m.f.snackBar() == s("会员已激活"); }));
    ASSERT_TRUE(m.idle());
    EXPECT_EQ(m.f.requests("/api/member/order"), 1u);
    EXPECT_EQ(m.f.requests("/api/member/order/ord-1/confirm"), 1u);
    // The buttons come back once the flow has ended.
    EXPECT_TRUE(m.card(0)->buyButton()->isEnabled());
}

TEST(MemberPage, AnotherAccountNeverSeesThePreviousPlan)
{
    MemberPageFixture m;
    m.f.answer("GET", "/api/member/status", memberStatusJson("YEARLY"));
    m.f.go(locations::member());
    ASSERT_TRUE(m.showsContent());
    EXPECT_EQ(m.page()->statusCard()->planChipLabel()->text(), s("年度会员"));
    EXPECT_TRUE(countsAsMember(m.f.container().read(memberStatusProvider(learnerKeyOf(m.f.container())))));

    RouteGate statusGate;
    statusGate.close();
    m.f.answer("GET", "/api/member/status", memberStatusJson("FREE"), &statusGate);
    // The status is looked up by learner, so the new session asks for its own. The page must not
    // carry the old plan over, unlike a reload for the same learner, where the kept status stays
    // on screen.
    m.f.switchSession(otherSession());
    ASSERT_TRUE(waitUntil([&] { return m.f.requests("/api/member/status") == 2u; }));
    m.f.harness().settle();
    // The kept value is the previous learner's: neither the page nor the gate uses it.
    EXPECT_EQ(m.page()->statusState(), s("loading"));
    EXPECT_FALSE(countsAsMember(m.f.container().read(memberStatusProvider(learnerKeyOf(m.f.container())))));
    statusGate.open();
    ASSERT_TRUE(waitUntil([&] { return m.page()->statusState() == s("status"); }));
    EXPECT_EQ(m.page()->statusCard()->planChipLabel()->text(), s("免费版"));

    // Signing out needs no reply from the service; the prompt replaces the content at once, so
    // nothing is waited for.
    m.f.switchSession(SessionSnapshot::local());
    EXPECT_EQ(m.page()->bodyState(), s("loginPrompt"));
}

} // namespace
