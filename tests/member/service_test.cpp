// The membership and income clients against a loopback stub: paths, queries, bodies and replies.
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/network/network_providers.h"
#include "features/income/data/income_remote_service.h"
#include "features/member/data/member_remote_service.h"

#include "support/service_replies.h"
#include "support/service_stub.h"
#include "support/test_environment.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Each test gets its own stub and client, so request counts start at zero. The stub comes first
// because the client is built from its origin.
struct MemberServiceTest : ::testing::Test {
    ServiceStub stub;
    // The base address already ends in /api, so the services use paths such as /member/order,
    // while the stub's routes are written with the prefix.
    std::shared_ptr<HttpClient> client
        = createPlainHttpClient(stub.origin() + QStringLiteral("/api"), TransferLimits(), kMaxServiceAnswerBytes);
    MemberRemoteService member { client };
    IncomeRemoteService income { client };

    // Returns the single request to a path and records a failure for none or several. gtest's
    // ASSERT macros need a void function, so an empty request is returned when there is none,
    // instead of reading the front of an empty list.
    StubRequest only(const std::string& path)
    {
        const auto requests = stub.requestsTo(path);
        EXPECT_EQ(requests.size(), 1u) << path;
        return requests.empty() ? StubRequest() : requests.front();
    }
};

// Follows a purchase from status to confirmation. A confirmation with success false is a plain
// result for the caller, not an error.
TEST_F(MemberServiceTest, StatusPlansOrderAndConfirmation)
{
    stub.onJson("GET", "/api/member/status", okReply({ { "planLevel", "YEARLY" }, { "monthlyQuota", 800 } }));
    stub.onJson("GET", "/api/member/plans",
        okReply({ { "plans", Json::array({ 1, Json { { "id", "m" } }, Json { { "id", "y" }, { "price", 199 } } }) } }));
    stub.onJson(
        "POST", "/api/member/order", okReply({ { "success", true }, { "orderId", "订单 1" }, { "price", 29 } }));
    // The stub sees paths decoded; the raw target shows what went out.
    stub.onJson("POST", "/api/member/order/订单 1/confirm", okReply({ { "success", false } }));

    // A reply to the status request also has to turn the service's names into the fields checked
    // here.
    const MemberStatus status = await(member.getStatus());
    EXPECT_EQ(status.planLevel, s("YEARLY"));
    EXPECT_EQ(status.monthlyQuota, 800);
    EXPECT_EQ(only("/api/member/status").target, "/api/member/status");

    const std::vector<MemberPlan> plans = await(member.getPlans());
    ASSERT_EQ(plans.size(), 2u); // the number in the list is skipped
    EXPECT_EQ(plans[0].id, s("m"));
    EXPECT_EQ(plans[1].price, 199);

    // The channel comes first and the plan second. Both are strings, so swapping them would
    // compile; the body check below catches it.
    const MemberOrderResult order = await(member.createOrder(s("alipay"), s("m")));
    EXPECT_EQ(order.orderId, s("订单 1"));
    EXPECT_EQ(only("/api/member/order").body, R"({"planId":"m","paymentChannel":"alipay"})");

    // The order id from the reply stays one segment of the confirmation's path.
    EXPECT_EQ(await(member.confirmOrder(order.orderId, s("m"))), (MemberOrderConfirmation { false, QString() }));
    const StubRequest confirmation = only("/api/member/order/订单 1/confirm");
    // The id is escaped as UTF-8 bytes and its space becomes %20, not a plus sign.
    EXPECT_EQ(confirmation.target, "/api/member/order/%E8%AE%A2%E5%8D%95%201/confirm");
    EXPECT_EQ(confirmation.body, R"({"planId":"m"})");
}

TEST_F(MemberServiceTest, AnOrderIdThatWouldNameAnotherPathIsRefused)
{
    // Letters, digits and the marks - _ . ~ pass unescaped; a dot is refused only when the id is
    // nothing but one or two dots.
    EXPECT_EQ(MemberRemoteService::confirmPath(s("A-1_b.c~")), s("/member/order/A-1_b.c~/confirm"));
    EXPECT_EQ(MemberRemoteService::confirmPath(s("订单 1")), s("/member/order/%E8%AE%A2%E5%8D%95%201/confirm"));
    // An id that would step out of its segment, or names nothing, never reaches the service.
    for (const char* id : { "", ".", "..", "o/1", "1?x", "1#x", "../status" }) {
        // For example, ../status would make /member/order/../status/confirm, which resolves to
        // /member/status/confirm. A slash adds a segment, and a question mark or hash would cut
        // the path short.
        EXPECT_EQ(failureTextOf(member.confirmOrder(s(id), s("m"))), s("资源编号无效，请求未发送")) << id;
    }
    // Checked after all seven ids: the refusal happens before anything is sent, not by an answer
    // from the service.
    EXPECT_TRUE(stub.requests().empty());
}

TEST_F(MemberServiceTest, MembershipReplyRules)
{
    // A missing or mistyped list and null data have different messages. A failure code is judged
    // first: 402 replaces the service's message with a fixed text, 400 passes the message on, and
    // 500 without one falls back to a general text.
    const struct {
        Json body;
        const char* failure;
    } plans[] = {
        { okReply(Json::object()), "UnknownFailure: 服务端返回的列表格式不正确" },
        { okReply({ { "plans", "none" } }), "UnknownFailure: 服务端返回的列表格式不正确" },
        { okReply(nullptr), "UnknownFailure: 服务端返回的数据格式不正确" },
        { Json { { "code", 402 }, { "message", "x" } }, "QuotaFailure: AI 额度不足，请升级会员" },
        { Json { { "code", 400 }, { "message", "坏请求" } }, "ValidationFailure: 坏请求" },
        { Json { { "code", 500 } }, "UnknownFailure: 请求失败" },
    };
    for (const auto& c : plans) {
        try {
            MemberRemoteService::parsePlans(c.body);
            // Reached only when parsing wrongly succeeds; the dumped body tells which row it was.
            ADD_FAILURE() << c.body.dump();
        } catch (...) {
            // The text begins with the kind of failure, so this checks the type as well as the
            // message.
            EXPECT_EQ(errorText(std::current_exception()), s(c.failure)) << c.body.dump();
        }
    }
    // A map without a code is the data itself.
    EXPECT_EQ(MemberRemoteService::parseStatus(Json { { "planLevel", "MEMBER" } }).planLevel, s("MEMBER"));
    // A missing plan level counts as FREE.
    EXPECT_EQ(MemberRemoteService::parseStatus(okReply(Json::object())).planLevel, s("FREE"));
    // A number sent as text is not converted; it is a format error.
    EXPECT_THROW(MemberRemoteService::parseStatus(okReply({ { "monthlyQuota", "5" } })), FormatError);
    // Null data is a failure, while an empty object, as in the next line, is read as an order that
    // did not succeed.
    EXPECT_THROW(MemberRemoteService::parseOrder(okReply(nullptr)), UnknownFailure);
    EXPECT_FALSE(MemberRemoteService::parseOrder(okReply(Json::object())).success);
    EXPECT_EQ(MemberRemoteService::parseConfirmation(okReply({ { "success", true } })).message, QString());

    stub.onJson("GET", "/api/member/status", Json { { "code", 402 }, { "message", "额度" } });
    // The same mapping seen through a whole request, not only through the parser.
    EXPECT_EQ(failureTextOf(member.getStatus()), s("QuotaFailure: AI 额度不足，请升级会员"));
}

TEST_F(MemberServiceTest, IncomeRequests)
{
    stub.onJson("GET", "/api/income/summary", okReply({ { "availableBalance", 12.5 } }));
    // Null data here means that no account has been saved yet, which is not an error.
    stub.onJson("GET", "/api/income/payment-account", okReply(nullptr));
    stub.onJson(
        "POST", "/api/income/payment-account", okReply({ { "id", 3 }, { "channel", "WECHAT" }, { "account", "a" } }));
    // The text between the two records is skipped, which leaves two items.
    stub.onJson("GET", "/api/income/records",
        okReply({ { "content", Json::array({ Json { { "id", 1 } }, "x", Json { { "id", 2 } } }) } }));
    stub.onJson("GET", "/api/income/withdrawals",
        okReply({ { "content", Json::array({ Json { { "id", 5 }, { "amount", 10 } } }) }, { "totalElements", 41.9 } }));
    stub.onJson("POST", "/api/income/withdraw", okReply({ { "id", 6 }, { "amount", 12.5 } }));

    EXPECT_EQ(await(income.getSummary()).availableBalance, 12.5);
    EXPECT_EQ(await(income.getPaymentAccount()), std::nullopt);
    const PaymentAccount saved = await(income.savePaymentAccount(s("a"), s("WECHAT"), s("")));
    EXPECT_EQ(saved, (PaymentAccount { 3, s("WECHAT"), QString(), s("a") }));
    // The stub lists requests by path whatever their method, so the earlier GET and this POST both
    // appear and only() would fail.
    const auto posted = stub.requestsTo("/api/income/payment-account");
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].method, "GET");
    // The arguments are account, channel and real name, in that order. An empty real name is sent
    // as an empty text, not left out.
    EXPECT_EQ(posted[1].body, R"({"channel":"WECHAT","realName":"","account":"a"})");

    const IncomeList<EarningRecord> records = await(income.getRecords());
    EXPECT_EQ(records.items.size(), 2u);
    EXPECT_EQ(records.totalElements, 2); // no total: the count of what was read
    // Called without arguments, the client asks for the first page of twenty.
    EXPECT_EQ(only("/api/income/records").target, "/api/income/records?page=0&size=20");
    const IncomeList<Withdrawal> withdrawals = await(income.getWithdrawals());
    // The fraction is cut off, not rounded: 41.9 gives 41. A total that is present wins over the
    // count of items read, which is one here.
    EXPECT_EQ(withdrawals.totalElements, 41);
    // The reply has no status, and a withdrawal without one counts as pending.
    EXPECT_EQ(withdrawals.items.front().status, s("PENDING"));
    EXPECT_EQ(only("/api/income/withdrawals").target, "/api/income/withdrawals?page=0&size=20");

    // The caller names no amount and the request body is empty; 12.5 comes from the reply.
    EXPECT_EQ(await(income.withdraw()).amount, 12.5);
    EXPECT_EQ(only("/api/income/withdraw").body, "{}");
}

TEST_F(MemberServiceTest, IncomeReplyRules)
{
    EXPECT_EQ(IncomeRemoteService::parsePaymentAccount(okReply(nullptr)), std::nullopt);
    // With a code but no data key, the reply is treated like null data and not as an account
    // itself.
    EXPECT_EQ(IncomeRemoteService::parsePaymentAccount(Json { { "code", 200 } }), std::nullopt);
    EXPECT_EQ(
        IncomeRemoteService::parsePaymentAccount(okReply({ { "channel", "ALIPAY" } }))->channelLabel(), s("支付宝"));
    // The parsers return different types, so each call is wrapped in a function that drops its
    // result. Null data, allowed for a payment account, is a failure for a withdrawal or a
    // summary.
    const struct {
        std::function<void()> parse;
        const char* failure;
    } cases[] = {
        { [] { IncomeRemoteService::parsePaymentAccount(okReply(Json::array())); },
            "UnknownFailure: 服务端返回的数据格式不正确" },
        { [] { IncomeRemoteService::parseWithdrawal(okReply(nullptr)); },
            "UnknownFailure: 服务端返回的数据格式不正确" },
        { [] { IncomeRemoteService::parseSummary(okReply(nullptr)); }, "UnknownFailure: 服务端返回的数据格式不正确" },
        { [] { IncomeRemoteService::parseRecords(okReply(Json::object())); },
            "UnknownFailure: 服务端返回的列表格式不正确" },
        { [] {
             // The key is present but holds a number, which gives the same failure as a missing
             // list.
             IncomeRemoteService::parseWithdrawals(okReply({ { "content", 1 } }));
         },
            "UnknownFailure: 服务端返回的列表格式不正确" },
        { [] {
             // The code is accepted as text too: "400" leads to the validation failure, with the
             // service's own message.
             IncomeRemoteService::parseWithdrawal(Json { { "code", "400" }, { "message", "余额不足" } });
         },
            "ValidationFailure: 余额不足" },
        { [] {
             // A code without a kind of its own and without a message ends in the general failure
             // text.
             IncomeRemoteService::parseSavedAccount(Json { { "code", 403 } });
         },
            "UnknownFailure: 请求失败" },
    };
    for (const auto& c : cases) {
        try {
            c.parse();
            // Runs only if the parser did not throw; the expected text names the row.
            ADD_FAILURE() << c.failure;
        } catch (...) {
            EXPECT_EQ(errorText(std::current_exception()), s(c.failure));
        }
    }
}

} // namespace
