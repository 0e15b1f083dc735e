// The creator income page on the real root view offscreen, against a loopback stub: the money
// formats on screen, the payout account dialog, the lists and the payout flow.
#include "core/navigation/locations.h"
#include "features/income/income_providers.h"
#include "features/income/presentation/income_account_dialog.h"
#include "features/income/presentation/income_entry_list.h"
#include "features/income/presentation/income_page.h"
#include "features/income/presentation/income_summary_view.h"
#include "features/income/presentation/payment_account_card.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/error_card.h"

#include "page_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// A stored Alipay account in the service's reply envelope. It answers the save request by default
// and, where a test needs a bound account, the account load as well.
Json incomeAccountJson()
{
    return ok({ { "id", 3 }, { "channel", "ALIPAY" }, { "realName", "张三" }, { "account", "zs@example.com" } });
}

// Answers the income routes before any test navigates, so a test replaces only the reply it cares
// about and then goes to the page and waits on loaded(). The starting state is a balance of 12.5,
// no payout account, two earnings and no payouts.
struct IncomePageFixture {
    PageFixture f;

    IncomePageFixture()
    {
        // The amounts exercise the rounding, and the reply leaves out the minimum payout, so the
        // page has to supply its own default.
        f.answer("GET", "/api/income/summary",
            ok({ { "totalSales", 2.5 }, { "totalPlatformFee", 0.125 }, { "totalNetIncome", 1234 },
                { "pendingSettlement", 0.5 }, { "availableBalance", 12.5 }, { "platformFeeRate", 0.05 } }));
        // A null payload means that no account is bound, which is a successful load and not a
        // failure.
        f.answer("GET", "/api/income/payment-account", ok(nullptr));
        // The second record has neither a title nor a creation time, so its row has to fall back
        // on a general title and an empty date.
        f.answer("GET", "/api/income/records",
            ok({ { "content",
                Json::array({ Json { { "id", 1 }, { "noteTitle", "精读" }, { "netAmount", 9.5 },
                                  { "status", "SETTLED" }, { "createdTime", "2024-05-01T10:00:00" } },
                    Json { { "id", 2 }, { "netAmount", 0.125 }, { "status", "PENDING_SETTLEMENT" } } }) } }));
        f.answer("GET", "/api/income/withdrawals", ok({ { "content", Json::array() } }));
        f.answer("POST", "/api/income/withdraw", ok({ { "id", 9 }, { "amount", 12.5 }, { "status", "PENDING" } }));
        f.answer("POST", "/api/income/payment-account", incomeAccountJson());
    }

    // Looks the page up again at each call and gives null while it is not there. Tests that
    // navigate away rely on this; a kept pointer could outlive the page.
    IncomePage* page() { return f.find<IncomePage>(); }
    // Waits until the summary, the account and the earnings have each left their starting state. A
    // failed load passes too, and "absent" is the account before its reply, not a learner without
    // one: the default null account still lets this succeed. The payouts are left out because
    // nothing asks for them until their segment is chosen.
    bool loaded()
    {
        return waitUntil([this] {
            return page() && page()->summaryState() != s("loading") && page()->accountState() != s("absent")
                && page()->recordsList()->state() != s("loading");
        });
    }
    QString tile(const char* label) { return page()->summaryView()->tileValue(s(label)); }
    void withdraw() { QTest::mouseClick(page()->summaryView()->withdrawButton(), Qt::LeftButton); }
    // Both conditions are needed. While the payout request is on its way no dialog is open, so the
    // modal count alone would not tell that the flow has ended.
    bool idle()
    {
        return waitUntil([this] { return !page()->isWithdrawing() && f.overlays()->modalCount() == 0; });
    }
};

// One reply is shown in two formats: the balance keeps its cents, while the tiles are rounded to
// whole amounts with halves going up. So 2.5 becomes 3 and 0.5 becomes 1, but 0.125 becomes 0.
TEST(IncomePage, TheSummaryShowsTheServicesAmountsInTheirFormats)
{
    IncomePageFixture i;
    i.f.go(locations::income());
    ASSERT_TRUE(i.loaded());
    EXPECT_EQ(i.page()->summaryView()->balanceLabel()->text(), s("¥12.50"));
    EXPECT_EQ(i.tile("累计销售"), s("¥3"));
    EXPECT_EQ(i.tile("平台手续费"), s("¥0"));
    EXPECT_EQ(i.tile("净收入"), s("¥1234"));
    EXPECT_EQ(i.tile("待结算"), s("¥1"));
    EXPECT_EQ(i.tile("手续费率"), s("5%"));
    // Without a minimum in the reply: the service's 10.
    EXPECT_EQ(i.tile("起提"), s("¥10"));

    // The minimum is shown as it is, never cut to a whole number.
    IncomeSummaryView view;
    IncomeSummary summary;
    // Rounding to whole amounts would turn 9.99 into 10 and 0.5 into 1, both above the real
    // minimum. Only a whole minimum such as 10.0 goes without decimals. The same view takes all
    // three in turn, so each pass also replaces the text of the one before.
    for (const auto& [minimum, shown] : { std::pair { 9.99, "¥9.99" }, { 10.0, "¥10" }, { 0.5, "¥0.50" } }) {
        summary.minWithdrawAmount = minimum;
        view.setSummary(summary);
        EXPECT_EQ(view.tileValue(s("起提")), s(shown)) << minimum;
    }
}

TEST(IncomePage, EarningsFirstThenPayoutsWhenChosen)
{
    IncomePageFixture i;
    i.f.go(locations::income());
    ASSERT_TRUE(i.loaded());
    EXPECT_EQ(i.page()->selectedList(), 0);
    IncomeEntryList* records = i.page()->recordsList();
    // Stops the test when there are no cards, since the next checks read them by index.
    ASSERT_EQ(records->state(), s("entries"));
    EXPECT_EQ(records->cardTexts(0), (QStringList { s("精读"), s("已结算 · 2024-05-01"), s("+¥9.50") }));
    // The missing creation time leaves the subtitle ending after its separator. 0.125 is exact in
    // binary, a true half cent, and so becomes 0.13.
    EXPECT_EQ(records->cardTexts(1), (QStringList { s("笔记收益"), s("待结算 · "), s("+¥0.13") }));
    // Checked before the segment is pressed: opening the page must not ask for the payouts.
    EXPECT_EQ(i.f.requests("/api/income/withdrawals"), 0u);

    QTest::mouseClick(i.page()->segment(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return i.page()->withdrawalsList()->state() == s("empty"); }));
    // isHidden() reports that the list itself was hidden, whatever the state of the widgets around
    // it.
    EXPECT_TRUE(i.page()->recordsList()->isHidden());
    EXPECT_EQ(
        i.page()->withdrawalsList()->findChild<QLabel*>(QStringLiteral("incomeListEmpty"))->text(), s("暂无提现记录"));
    // The stub finds the request by its path alone, while target keeps the query, so the paging
    // can be checked here: the first page, twenty entries.
    EXPECT_EQ(i.f.stub.requestsTo("/api/income/withdrawals").front().target, "/api/income/withdrawals?page=0&size=20");
}

TEST(IncomePage, APayoutIsRefusedWithoutAnAccount)
{
    IncomePageFixture i;
    i.f.go(locations::income());
    ASSERT_TRUE(i.loaded());
    EXPECT_EQ(i.page()->accountCard()->title(), s("未绑定收款账户"));
    EXPECT_EQ(i.page()->accountCard()->subtitle(), s("绑定后可用于提现"));
    i.withdraw();
    // The message is waited for first. Before the flow has ended, the two zero counts below would
    // hold without proving anything.
    ASSERT_TRUE(waitUntil([&] { return i.f.snackBar() == s("请先绑定收款账户"); }));
    EXPECT_EQ(i.f.overlays()->modalCount(), 0);
    EXPECT_EQ(i.f.requests("/api/income/withdraw"), 0u);
}

// Three payouts in a row: cancelled, confirmed with extra presses, and refused. The request counts
// run over the whole test, so each expected number includes what the earlier steps sent.
TEST(IncomePage, APayoutRunsOncePerPressAndReloadsSummaryAndPayouts)
{
    IncomePageFixture i;
    // Has to come before the navigation, because opening the page loads the account.
    i.f.answer("GET", "/api/income/payment-account", incomeAccountJson());
    i.f.go(locations::income());
    ASSERT_TRUE(i.loaded());
    EXPECT_EQ(i.page()->accountCard()->subtitle(), s("支付宝 · zs@example.com"));

    // Cancelling the confirmation sends nothing.
    i.withdraw();
    AlertDialog* confirm = i.f.dialog<AlertDialog>();
    ASSERT_TRUE(confirm);
    // Button 0 cancels and button 1 confirms.
    QTest::mouseClick(confirm->button(0), Qt::LeftButton);
    ASSERT_TRUE(i.idle());
    EXPECT_EQ(i.f.requests("/api/income/withdraw"), 0u);

    // The closed gate holds the reply back, which keeps the payout on its way while the test looks
    // at the button and presses again.
    RouteGate gate;
    gate.close();
    i.f.answer("POST", "/api/income/withdraw", ok({ { "id", 9 }, { "amount", 12.5 } }), &gate);
    // The second press comes before the confirmation is answered. The single request counted at
    // the end shows that it started no second payout.
    i.withdraw();
    i.withdraw();
    confirm = i.f.dialog<AlertDialog>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->button(1)->text(), s("确认提现"));
    QTest::mouseClick(confirm->button(1), Qt::LeftButton);
    // The stub counts a request when it arrives, so this reaches 1 although the reply is still
    // held.
    ASSERT_TRUE(waitUntil([&] { return i.f.requests("/api/income/withdraw") == 1u; }));
    EXPECT_FALSE(i.page()->summaryView()->withdrawButton()->isEnabled());
    i.withdraw();
    // Lets pending work run, so that a dialog opened by the extra press would be there to count.
    i.f.harness().settle();
    EXPECT_EQ(i.f.overlays()->modalCount(), 0);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return i.f.snackBar() == s("已提交提现 ¥12.50"); }));
    ASSERT_TRUE(i.idle());
    EXPECT_EQ(i.f.requests("/api/income/withdraw"), 1u);
    // The request names no amount; how much is paid out is left to the service.
    EXPECT_EQ(i.f.stub.requestsTo("/api/income/withdraw").front().body, "{}");
    // One load from opening the page and one caused by the payout. The earnings stay at their
    // single load.
    ASSERT_TRUE(waitUntil([&] { return i.f.requests("/api/income/summary") == 2u; }));
    EXPECT_EQ(i.f.requests("/api/income/records"), 1u);
    // The payouts were never shown: invalidated, they load when first chosen.
    QTest::mouseClick(i.page()->segment(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return i.page()->withdrawalsList()->state() == s("empty"); }));
    EXPECT_EQ(i.f.requests("/api/income/withdrawals"), 1u);

    // A refusal of the service arrives with its message.
    i.f.overlays()->clearSnackBars();
    // The code 400 in the body becomes a ValidationFailure, and its text form follows the prefix
    // of the payout message.
    i.f.answer("POST", "/api/income/withdraw", Json { { "code", 400 }, { "message", "余额不足起提金额" } });
    i.withdraw();
    QTest::mouseClick(i.f.dialog<AlertDialog>()->button(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return i.f.snackBar() == s("提现失败：ValidationFailure: 余额不足起提金额"); }));
}

// One page takes the dialog through four endings: cancelled, refused, saved and saved empty. Loads
// and saves share one path, so back() picks the latest request of either kind.
TEST(IncomePage, TheAccountDialogSavesAsTypedAndTheAccountIsFetchedAgainAfterIt)
{
    IncomePageFixture i;
    i.f.go(locations::income());
    ASSERT_TRUE(i.loaded());

    // Cancel: nothing is sent, the account is fetched again all the same.
    QTest::mouseClick(i.page()->accountCard(), Qt::LeftButton);
    IncomeAccountDialog* dialog = i.f.dialog<IncomeAccountDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->channel(), s("ALIPAY"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // The load at opening plus the one after cancelling.
    ASSERT_TRUE(waitUntil([&] { return i.f.requests("/api/income/payment-account") == 2u; }));

    // A failed save keeps the dialog and what was typed.
    i.f.answer("POST", "/api/income/payment-account", Json { { "code", 400 }, { "message", "账号格式不正确" } });
    QTest::mouseClick(i.page()->accountCard(), Qt::LeftButton);
    dialog = i.f.dialog<IncomeAccountDialog>();
    ASSERT_TRUE(dialog);
    dialog->channelBox()->setCurrentIndex(1);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the test emits it to stand for the learner's pick.
    Q_EMIT dialog->channelBox()->activated(1);
    dialog->realNameField()->setText(s("  李四 "));
    dialog->accountField()->setText(s(" ls@example.com  "));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return i.f.snackBar() == s("保存失败：ValidationFailure: 账号格式不正确"); }));
    // The same dialog object is still on top, so it was kept and not opened anew.
    EXPECT_EQ(i.f.overlays()->topModalContent(), dialog);
    // The field keeps the spaces as typed; only the values in the request below are trimmed.
    EXPECT_EQ(dialog->realNameField()->text(), s("  李四 "));
    EXPECT_EQ(i.f.stub.requestsTo("/api/income/payment-account").back().body,
        R"({"channel":"WECHAT","realName":"李四","account":"ls@example.com"})");

    // Saved: the dialog closes, "已保存", and the card shows the account the service now has.
    i.f.overlays()->clearSnackBars();
    i.f.answer("POST", "/api/income/payment-account", incomeAccountJson());
    // Set before the save, because the account is fetched again afterwards. The save reply still
    // names the Alipay account, so the WeChat subtitle below can only come from this fetch.
    i.f.answer("GET", "/api/income/payment-account",
        ok({ { "channel", "WECHAT" }, { "realName", "李四" }, { "account", "ls@example.com" } }));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return i.f.snackBar() == s("已保存"); }));
    ASSERT_TRUE(waitUntil([&] { return i.page()->accountCard()->subtitle() == s("微信 · ls@example.com"); }));
    EXPECT_EQ(i.f.overlays()->modalCount(), 0);

    // Saving with empty fields sends the chosen channel and two empty texts.
    i.f.answer("GET", "/api/income/payment-account", ok(nullptr));
    // Drops the loaded account so that the page asks again and receives null. The next dialog then
    // starts from empty fields and the default channel.
    i.f.harness().container().invalidate(paymentAccountProvider(learnerKeyOf(i.f.harness().container())));
    ASSERT_TRUE(waitUntil([&] { return i.page()->accountCard()->title() == s("未绑定收款账户"); }));
    QTest::mouseClick(i.page()->accountCard(), Qt::LeftButton);
    dialog = i.f.dialog<IncomeAccountDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->realNameField()->text(), QString());
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return i.f.overlays()->modalCount() == 0; }));
    EXPECT_EQ(i.f.stub.requestsTo("/api/income/payment-account").back().body,
        R"({"channel":"ALIPAY","realName":"","account":""})");
}

// The dialog is built directly from a stored account, without page or service. The box offers two
// channels, so an unknown one selects nothing (index -1) while channel() still returns the stored
// text.
TEST(IncomePage, AStoredChannelOfAnotherKindIsKeptUntilAnEntryIsChosen)
{
    PaymentAccount stored { 1, s("BANK"), s("王五"), s("6222") };
    IncomeAccountDialog dialog(stored, nullptr, nullptr);
    EXPECT_EQ(dialog.channel(), s("BANK"));
    EXPECT_EQ(dialog.channelBox()->currentIndex(), -1);
    EXPECT_EQ(dialog.channelBox()->count(), 2);
    EXPECT_EQ(dialog.realNameField()->text(), s("王五"));
    dialog.channelBox()->setCurrentIndex(0);
    Q_EMIT dialog.channelBox()->activated(0);
    EXPECT_EQ(dialog.channel(), s("ALIPAY"));
    // An empty channel is treated as none stored and gives the default, unlike an unknown but
    // non-empty one.
    EXPECT_EQ(IncomeAccountDialog(PaymentAccount { 1, QString(), QString(), QString() }, nullptr, nullptr).channel(),
        s("ALIPAY"));
}

TEST(IncomePage, LoadFailuresShowInPlaceAndAnotherAccountSeesNoPreviousBalance)
{
    IncomePageFixture i;
    i.f.answer("GET", "/api/income/payment-account", Json { { "code", 500 }, { "message", "账户服务异常" } });
    i.f.go(locations::income());
    // Waits for the failure by name, since loaded() would accept either outcome.
    ASSERT_TRUE(waitUntil([&] { return i.page() && i.page()->accountState() == s("failed"); }));
    EXPECT_EQ(i.page()->accountError()->text(), s("UnknownFailure: 账户服务异常"));
    ASSERT_TRUE(waitUntil([&] { return i.page()->summaryState() == s("summary"); }));

    // A failed account load during a payout ends it without a word.
    i.withdraw();
    // The flow has to end before the snack bar is read; right after the press it would be empty in
    // any case.
    ASSERT_TRUE(i.idle());
    EXPECT_EQ(i.f.snackBar(), QString());

    RouteGate gate;
    gate.close();
    // Holds back the second learner's summary, so the page can be examined between the change of
    // session and the reply. It must then show "loading" and not the ¥12.50 of the first learner.
    i.f.answer("GET", "/api/income/summary", ok({ { "availableBalance", 0 } }), &gate);
    i.f.switchSession(otherSession());
    ASSERT_TRUE(waitUntil([&] { return i.f.requests("/api/income/summary") == 2u; }));
    i.f.harness().settle();
    EXPECT_EQ(i.page()->summaryState(), s("loading"));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return i.page()->summaryState() == s("summary"); }));
    EXPECT_EQ(i.page()->summaryView()->balanceLabel()->text(), s("¥0.00"));
}

// A service that cannot be reached fails every load of the page at once: the learner reads that
// failure once, in their own words, where it first shows.
TEST(IncomePage, OneFailureOfTheServiceShowsOnce)
{
    IncomePageFixture i;
    // The connection itself fails here, so none of the fixture's answers is used.
    i.f.stub.stop();
    i.f.go(locations::income());
    // All three loads must have failed before the cards are counted. Earlier, a single card could
    // merely mean that the others were still loading.
    ASSERT_TRUE(waitUntil([&] {
        return i.page() && i.page()->summaryState() == s("failed") && i.page()->accountState() == s("failed")
            && i.page()->recordsList()->state() == s("failed");
    }));
    const QString sentence = s("无法连接服务器，请检查网络后重试");
    QStringList shown;
    for (ErrorCard* card : i.page()->findChildren<ErrorCard*>()) {
        // findChildren also returns hidden cards. Visibility is taken relative to the page, so
        // only hiding within the page counts.
        if (card->isVisibleTo(i.page())) {
            shown << card->text();
        }
    }
    // Comparing the whole list checks the number of cards and the wording together.
    EXPECT_EQ(shown, QStringList { sentence });
    EXPECT_TRUE(i.page()->summaryError()->isVisibleTo(i.page()));
    for (QLabel* label : i.page()->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(s("Exception"))) << label->text().toStdString();
    }
}

// A payout whose reply came after the page closed reloaded nothing; the next opening asks again,
// showing what it had meanwhile.
TEST(IncomePage, OpeningThePageAgainLoadsTheSummaryAndTheListsAgain)
{
    IncomePageFixture i;
    i.f.go(locations::income());
    ASSERT_TRUE(i.loaded());
    EXPECT_EQ(i.page()->summaryView()->balanceLabel()->text(), s("¥12.50"));
    i.f.go(locations::notes());
    // Waits for the old page to be gone, so that the next lookup finds the new one.
    ASSERT_TRUE(waitUntil([&] { return !i.page(); }));

    RouteGate gate;
    gate.close();
    i.f.answer("GET", "/api/income/summary", ok({ { "availableBalance", 0.5 } }), &gate);
    i.f.go(locations::income());
    ASSERT_TRUE(waitUntil([&] { return i.f.requests("/api/income/summary") == 2u; }));
    // Meanwhile the balance of the last opening stays on screen.
    EXPECT_EQ(i.page()->summaryState(), s("summary"));
    EXPECT_EQ(i.page()->summaryView()->balanceLabel()->text(), s("¥12.50"));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return i.page()->summaryView()->balanceLabel()->text() == s("¥0.50"); }));
    ASSERT_TRUE(waitUntil([&] { return i.f.requests("/api/income/records") == 2u; }));
    // The account keeps its first load; reopening asks again only for the summary and the
    // earnings.
    EXPECT_EQ(i.f.requests("/api/income/payment-account"), 1u);
}

} // namespace
