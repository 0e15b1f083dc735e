// The membership and income models: defaults, truncation, strict kinds; the money formats; the
// rows of the income lists.
#include "core/errors/app_failure.h"
#include "features/income/domain/earning_record.h"
#include "features/income/domain/income_format.h"
#include "features/income/domain/income_summary.h"
#include "features/income/domain/payment_account.h"
#include "features/income/domain/withdrawal.h"
#include "features/income/presentation/income_entry_rows.h"
#include "features/member/domain/member_order.h"
#include "features/member/domain/member_plan.h"
#include "features/member/domain/member_status.h"
#include "features/member/member_providers.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kestrine;

namespace {

Json parseJson(const char* text)
{
    return Json::parse(text);
}

// Covers the three rules of the status model: missing keys get defaults, fractions are cut, and a
// value of the wrong kind is an error.
TEST(MemberStatus, DefaultsTruncationAndTheCheckedKeys)
{
    const MemberStatus empty = MemberStatus::fromJson(Json::object());
    EXPECT_EQ(empty.planLevel, s("FREE"));
    EXPECT_EQ(empty.monthlyQuota, 0);
    EXPECT_EQ(empty.monthlyUsage, 0);
    EXPECT_EQ(empty.memberExpires, QString());
    EXPECT_FALSE(empty.unlimitedAi);
    EXPECT_FALSE(empty.isMember());

    // Fractions are cut toward zero, so 12.7 gives 12 and -3.9 gives -3 rather than -4. A null is
    // accepted like a missing key, and an unknown key is ignored.
    const MemberStatus status = MemberStatus::fromJson(parseJson(R"({"planLevel": "VIP", "monthlyQuota": 12.7,
        "monthlyUsage": -3.9, "memberExpires": "2025年1月1日", "unlimitedAi": true, "remainingQuota": 1.5,
        "hasCustomApiKey": null, "other": "x"})"));
    EXPECT_EQ(status.planLevel, s("VIP"));
    EXPECT_EQ(status.monthlyQuota, 12);
    EXPECT_EQ(status.monthlyUsage, -3);
    EXPECT_EQ(status.memberExpires, s("2025年1月1日"));
    EXPECT_TRUE(status.unlimitedAi);
    // An unknown plan level is kept as text but does not make a member; MEMBER and YEARLY below
    // do.
    EXPECT_FALSE(status.isMember());
    EXPECT_TRUE(MemberStatus::fromJson(parseJson(R"({"planLevel": "MEMBER"})")).isMember());
    EXPECT_TRUE(MemberStatus::fromJson(parseJson(R"({"planLevel": "YEARLY"})")).isMember());

    // Nothing is converted: a number in quotes, or 1 for true, throws. The last two keys are
    // checked as well, although no test here reads a value from them.
    for (const char* wrong : { R"({"monthlyQuota": "12"})", R"({"planLevel": 1})", R"({"unlimitedAi": 1})",
             R"({"remainingQuota": "5"})", R"({"hasCustomApiKey": "yes"})" }) {
        EXPECT_THROW(MemberStatus::fromJson(parseJson(wrong)), FormatError) << wrong;
    }
}

// The fraction stays within 0 and 1. Usage of 150 out of 100 gives 1 and a negative usage gives 0.
// A quota of zero or less gives 0 without dividing, and the largest possible usage still ends at
// 1.
TEST(MemberStatus, TheQuotaBarIsClamped)
{
    const struct {
        qint64 usage;
        qint64 quota;
        double fill;
    } cases[] = { { 0, 100, 0 }, { 25, 100, 0.25 }, { 100, 100, 1 }, { 150, 100, 1 }, { 5, 0, 0 }, { 0, 0, 0 },
        { -5, 100, 0 }, { 5, -10, 0 }, { std::numeric_limits<qint64>::max(), 1, 1 } };
    for (const auto& c : cases) {
        MemberStatus status;
        status.monthlyUsage = c.usage;
        status.monthlyQuota = c.quota;
        EXPECT_DOUBLE_EQ(status.quotaFraction(), c.fill) << c.usage << "/" << c.quota;
    }
}

// The check needs a paying plan and a settled value at once. A member status that is loading again
// or has failed still carries its old data, and that data must not count.
TEST(MemberStatus, ThePlanGateCountsOnlyASettledPayingPlan)
{
    MemberStatus member;
    member.planLevel = s("MEMBER");
    MemberStatus free;
    auto failed = std::make_exception_ptr(UnknownFailure(s("x")));
    EXPECT_TRUE(countsAsMember(AsyncValue<MemberStatus>::data(member)));
    EXPECT_FALSE(countsAsMember(AsyncValue<MemberStatus>::data(free)));
    EXPECT_FALSE(countsAsMember(AsyncValue<MemberStatus>::loading()));
    // Loading again (a confirmation, another learner) or failed: no member, whatever was kept.
    EXPECT_FALSE(countsAsMember(AsyncValue<MemberStatus>::data(member).asLoading()));
    EXPECT_FALSE(countsAsMember(AsyncValue<MemberStatus>::data(member).withError(failed)));
}

// The entries of the features list may be of different kinds, but the list itself must be an
// array; the object and the plain string below throw.
TEST(MemberPlan, FeaturesBecomeTextsAndKindsAreChecked)
{
    const MemberPlan bare = MemberPlan::fromJson(parseJson(R"({"id": "p1"})"));
    EXPECT_EQ(bare.id, s("p1"));
    EXPECT_EQ(bare.name, QString());
    EXPECT_EQ(bare.price, 0);
    EXPECT_EQ(bare.durationDays, 0);
    EXPECT_TRUE(bare.features.isEmpty());

    const MemberPlan plan = MemberPlan::fromJson(parseJson(R"({"id": "y", "name": "年度", "price": 199.9,
        "durationDays": 365, "quota": 800, "features": [1, "无限翻译", 2.5, true, 3.0], "currency": "CNY"})"));
    EXPECT_EQ(plan.price, 199.9);
    EXPECT_EQ(plan.durationDays, 365);
    EXPECT_EQ(plan.quota, 800);
    // Strings come out without quotes, and numbers keep their written form, so 3.0 stays "3.0" and
    // does not become "3".
    EXPECT_EQ(plan.features, (QStringList { s("1"), s("无限翻译"), s("2.5"), s("true"), s("3.0") }));

    for (const char* wrong : { R"({"features": "a, b"})", R"({"features": {"a": 1}})", R"({"price": "9"})",
             R"({"id": 5})", R"({"currency": 1})" }) {
        EXPECT_THROW(MemberPlan::fromJson(parseJson(wrong)), FormatError) << wrong;
    }
}

// Without a success flag both replies count as not successful, so an empty reply can neither place
// nor confirm an order.
TEST(MemberOrder, ResultAndConfirmationDefaults)
{
    const MemberOrderResult empty = MemberOrderResult::fromJson(Json::object());
    EXPECT_FALSE(empty.success);
    EXPECT_EQ(empty.orderId, QString());
    EXPECT_EQ(empty.price, 0);
    const MemberOrderResult order = MemberOrderResult::fromJson(parseJson(R"({"success": true, "orderId": "o-1",
        "price": 29.9, "planId": "m", "paymentChannel": "alipay", "qrCode": null})"));
    // The plan id and the channel are not part of the result, and a null qrCode is accepted. A
    // number in that place throws, as the next line shows.
    EXPECT_EQ(order, (MemberOrderResult { true, s("o-1"), 29.9 }));
    EXPECT_THROW(MemberOrderResult::fromJson(parseJson(R"({"qrCode": 1})")), FormatError);
    EXPECT_THROW(MemberOrderResult::fromJson(parseJson(R"({"orderId": 12})")), FormatError);

    EXPECT_EQ(MemberOrderConfirmation::fromJson(Json::object()), (MemberOrderConfirmation { false, QString() }));
    EXPECT_EQ(MemberOrderConfirmation::fromJson(parseJson(R"({"success": true, "message": "ok"})")),
        (MemberOrderConfirmation { true, s("ok") }));
}

TEST(IncomeModels, DefaultsAndKinds)
{
    const IncomeSummary empty = IncomeSummary::fromJson(Json::object());
    // The seventh value is the minimum payout, the only one whose default is not zero.
    EXPECT_EQ(empty, (IncomeSummary { 0, 0, 0, 0, 0, 0, 10 }));
    // A whole number is accepted where a decimal is expected, and a null minimum does not throw.
    EXPECT_EQ(
        IncomeSummary::fromJson(parseJson(R"({"totalSales": 1234, "minWithdrawAmount": null})")).totalSales, 1234.0);
    EXPECT_THROW(IncomeSummary::fromJson(parseJson(R"({"availableBalance": "12"})")), FormatError);

    const PaymentAccount account = PaymentAccount::fromJson(parseJson(R"({"channel": "ALIPAY"})"));
    EXPECT_EQ(account, (PaymentAccount { 0, s("ALIPAY"), QString(), QString() }));
    EXPECT_EQ(account.channelLabel(), s("支付宝"));
    EXPECT_EQ(PaymentAccount::fromJson(parseJson(R"({"channel": "WECHAT"})")).channelLabel(), s("微信"));
    // An unknown channel is its own label, so the learner still sees what is stored. A missing one
    // gives an empty label.
    EXPECT_EQ(PaymentAccount::fromJson(parseJson(R"({"channel": "BANK"})")).channelLabel(), s("BANK"));
    EXPECT_EQ(PaymentAccount::fromJson(Json::object()).channelLabel(), QString());
    EXPECT_THROW(PaymentAccount::fromJson(parseJson(R"({"status": 1})")), FormatError);

    EXPECT_EQ(EarningRecord::fromJson(Json::object()).status, QString());
    // The defaults differ: a payout without a status counts as pending, while an earning without
    // one stays empty.
    EXPECT_EQ(Withdrawal::fromJson(Json::object()).status, s("PENDING"));
    EXPECT_EQ(Withdrawal::fromJson(parseJson(R"({"id": 4.8, "amount": 10})")).id, 4);
    EXPECT_THROW(EarningRecord::fromJson(parseJson(R"({"buyerId": "u1"})")), FormatError);
    EXPECT_THROW(Withdrawal::fromJson(parseJson(R"({"realName": 3})")), FormatError);
}

// Rounding works on the number as stored in binary, not on its decimal spelling. A value that
// looks like a half may therefore lie just below it and go down.
TEST(IncomeFormat, MoneyIsRoundedHalfAwayFromZeroOnTheExactValue)
{
    // Both texts come from the value itself, not one from the other. 0.125 is exact and rounds up
    // to 0.13, while 1.005 is stored slightly lower and gives 1.00. Halves move away from zero, so
    // -2.5 gives -3. The value 1e20 must come out in full, beyond the range of a 64-bit integer.
    const struct {
        double value;
        const char* amount;
        const char* whole;
    } amounts[] = {
        { 0, "0.00", "0" },
        { 12.5, "12.50", "13" },
        { 2.5, "2.50", "3" },
        { 0.125, "0.13", "0" },
        { 1.005, "1.00", "1" }, // 1.005 is a little below that in binary
        { 2.675, "2.67", "3" }, // likewise
        { 0.5, "0.50", "1" },
        { 1.5, "1.50", "2" },
        { -2.5, "-2.50", "-3" },
        { 1234, "1234.00", "1234" },
        { 1234.567, "1234.57", "1235" },
        { 999999.995, "999999.99", "1000000" }, // just below the half in binary
        { 1e20, "100000000000000000000.00", "100000000000000000000" },
    };
    for (const auto& c : amounts) {
        EXPECT_EQ(income_format::amount(c.value), s(c.amount)) << c.value;
        EXPECT_EQ(income_format::whole(c.value), s(c.whole)) << c.value;
    }

    // The rate is multiplied by 100 and then rounded to a whole number: 0.125 is 12.5 and shows as
    // 13%, and 0.005 is 0.5 and shows as 1%.
    const struct {
        double rate;
        const char* shown;
    } rates[] = { { 0.05, "5%" }, { 0.1, "10%" }, { 0, "0%" }, { 0.125, "13%" }, { 0.005, "1%" }, { 1, "100%" } };
    for (const auto& c : rates) {
        EXPECT_EQ(income_format::percent(c.rate), s(c.shown)) << c.rate;
    }

    // The smallest payout is never cut: cents show, a whole amount keeps its plain form.
    const struct {
        double minimum;
        const char* shown;
    } minimums[] = { { 10, "10" }, { 9.99, "9.99" }, { 0.5, "0.50" }, { 100, "100" }, { 10.5, "10.50" },
        { 9.999, "10" }, { 0, "0" } };
    // 9.999 rounds to 10.00 at two decimals and then shows as 10, while 9.99 keeps its cents.
    for (const auto& c : minimums) {
        EXPECT_EQ(income_format::minimum(c.minimum), s(c.shown)) << c.minimum;
    }

    // Only the part before the time is kept. A date without a time comes back unchanged, and an
    // empty text stays empty.
    EXPECT_EQ(income_format::datePart(s("2024-05-01T10:00:00Z")), s("2024-05-01"));
    EXPECT_EQ(income_format::datePart(s("2024-05-01")), s("2024-05-01"));
    EXPECT_EQ(income_format::datePart(QString()), QString());
}

// The rows are built from plain models, without widgets. Missing parts stay empty but the
// separators remain, so an earning without status and date has the subtitle " · ".
TEST(IncomeRows, TitlesStatusWordsAndDates)
{
    EarningRecord untitled;
    untitled.netAmount = 0.125;
    EXPECT_EQ(earningRow(untitled).title, s("笔记收益"));
    EXPECT_EQ(earningRow(untitled).subtitle, s(" · "));
    EXPECT_EQ(earningRow(untitled).trailing, s("+¥0.13"));
    EarningRecord sold { 1, s("Note"), 9.5, s("PENDING_SETTLEMENT"), s("2024-05-03T08:30:00") };
    EXPECT_EQ(earningRow(sold).subtitle, s("待结算 · 2024-05-03"));

    // Earnings and payouts have separate words for their statuses. Each side translates only its
    // own and passes the rest through: PENDING is a payout status and stays as it is for an
    // earning, while SETTLED is the reverse.
    const struct {
        const char* status;
        const char* earning;
        const char* payout;
    } words[] = { { "PENDING_SETTLEMENT", "待结算", "PENDING_SETTLEMENT" }, { "SETTLED", "已结算", "SETTLED" },
        { "WITHDRAWN", "已提现", "WITHDRAWN" }, { "PENDING", "PENDING", "处理中" },
        { "COMPLETED", "COMPLETED", "已完成" }, { "REJECTED", "REJECTED", "已拒绝" }, { "", "", "" },
        { "ODD", "ODD", "ODD" } };
    for (const auto& c : words) {
        EXPECT_EQ(earningStatusWord(s(c.status)), s(c.earning)) << c.status;
        EXPECT_EQ(withdrawalStatusWord(s(c.status)), s(c.payout)) << c.status;
    }

    // Both the channel and the status are unknown here, so both appear as stored. The status is
    // shown twice, in the subtitle and at the end of the row.
    Withdrawal odd { 2, 100, s("BANK"), s("HELD"), s("2024-04-01T10:00:00") };
    const IncomeEntryRow row = withdrawalRow(odd);
    EXPECT_EQ(row.title, s("¥100.00"));
    EXPECT_EQ(row.subtitle, s("BANK · HELD · 2024-04-01"));
    EXPECT_EQ(row.trailing, s("HELD"));
    EXPECT_EQ(
        withdrawalRow(Withdrawal { 3, 12.5, s("WECHAT"), s("PENDING"), QString() }).subtitle, s("微信 · 处理中 · "));
}

} // namespace
