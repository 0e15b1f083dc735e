#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/json/json.h"
#include "core/network/api_util.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// What extractApiData did with a body: the value it returned, or the failure it threw as text.
QString outcome(const Json& body)
{
    try {
        return QStringLiteral("data ") + QString::fromStdString(extractApiData(body).dump());
    } catch (...) {
        return errorText(std::current_exception());
    }
}

} // namespace

TEST(Envelope, UnwrapsOrThrowsByCode)
{
    struct Case {
        const char* body;
        QString expected;
    };
    const std::vector<Case> cases = {
        { R"([1,2])", QStringLiteral("data [1,2]") },
        { R"("text")", QStringLiteral("data \"text\"") },
        { R"(null)", QStringLiteral("data null") },
        { R"({"message":"no code","data":1})", QStringLiteral("data {\"message\":\"no code\",\"data\":1}") },
        { R"({"code":200,"data":{"b":1,"a":2}})", QStringLiteral("data {\"b\":1,\"a\":2}") },
        { R"({"code":"200","data":[3]})", QStringLiteral("data [3]") },
        { R"({"code":200})", QStringLiteral("data null") },
        { R"({"code":401,"message":"token gone"})", QStringLiteral("UnauthorizedFailure: 登录已过期，请重新登录") },
        { R"({"code":"402"})", QStringLiteral("QuotaFailure: AI 额度不足，请升级会员") },
        { R"({"code":400})", QStringLiteral("ValidationFailure: 请求失败") },
        { R"({"code":400,"message":"用户名已存在"})", QStringLiteral("ValidationFailure: 用户名已存在") },
        { R"({"code":500,"message":"服务器忙"})", QStringLiteral("UnknownFailure: 服务器忙") },
        { R"({"code":null,"data":1})", QStringLiteral("UnknownFailure: 请求失败") },
        // 200.0 is not the text "200".
        { R"({"code":200.0,"data":1})", QStringLiteral("UnknownFailure: 请求失败") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(Json::parse(c.body)), c.expected) << c.body;
    }
}

TEST(Envelope, StrictRuleOnlyPassesSuccess)
{
    struct Case {
        const char* body;
        QString expected;
    };
    const std::vector<Case> cases = {
        { R"({"code":"200"})", QStringLiteral("data null") },
        { R"({"code":200,"data":[1]})", QStringLiteral("data [1]") },
        { R"([1])", QStringLiteral("ValidationFailure: 请求失败") },
        { R"({"data":1})", QStringLiteral("ValidationFailure: 请求失败") },
        { R"({"code":401})", QStringLiteral("UnauthorizedFailure: 请求失败") },
        { R"({"code":402,"message":"额度"})", QStringLiteral("ValidationFailure: 额度") },
    };
    for (const auto& c : cases) {
        QString outcome;
        try {
            outcome = QStringLiteral("data ")
                + QString::fromStdString(unwrapEnvelope(Json::parse(c.body), EnvelopeRule::requireSuccess()).dump());
        } catch (...) {
            outcome = errorText(std::current_exception());
        }
        EXPECT_EQ(outcome, c.expected) << c.body;
    }
    // The one-sentence form shows neither the service's code nor its message.
    const EnvelopeRule study = EnvelopeRule::requireSuccessOr(QStringLiteral("服务请求失败，请检查网络或稍后重试"));
    EXPECT_EQ(unwrapEnvelope(Json::parse(R"({"code":"200","data":{"a":1}})"), study), Json::parse(R"({"a":1})"));
    for (const char* body : { R"({"code":401,"message":"x"})", R"({"data":1})", R"([1])", R"(null)" }) {
        try {
            unwrapEnvelope(Json::parse(body), study);
            ADD_FAILURE() << body;
        } catch (const StateError&) {
            EXPECT_EQ(errorText(std::current_exception()), QStringLiteral("服务请求失败，请检查网络或稍后重试"))
                << body;
        }
    }
    // The envelope-only form: the shared codes, and no pass-through.
    const auto required = [](const char* body) {
        try {
            return QStringLiteral("data ")
                + QString::fromStdString(unwrapEnvelope(Json::parse(body), EnvelopeRule::requireEnvelope()).dump());
        } catch (...) {
            return errorText(std::current_exception());
        }
    };
    EXPECT_EQ(required(R"({"code":200})"), QStringLiteral("data null"));
    EXPECT_EQ(required(R"({"message":"x"})"), QStringLiteral("UnknownFailure: 请求失败"));
    EXPECT_EQ(required(R"([1])"), QStringLiteral("UnknownFailure: 请求失败"));
    EXPECT_EQ(required(R"({"code":400,"message":"重复举报"})"), QStringLiteral("ValidationFailure: 重复举报"));
    // The refusal form: every code but 200 is a ValidationFailure, with the caller's fallback.
    const auto refused = [](const char* body) {
        try {
            unwrapEnvelope(Json::parse(body), EnvelopeRule::refusedUnlessSuccess(QStringLiteral("未通过")));
            return QStringLiteral("passed");
        } catch (...) {
            return errorText(std::current_exception());
        }
    };
    EXPECT_EQ(refused(R"({"code":"200"})"), QStringLiteral("passed"));
    EXPECT_EQ(refused(R"({"code":401})"), QStringLiteral("ValidationFailure: 未通过"));
    EXPECT_EQ(refused(R"({"code":500,"message":"busy"})"), QStringLiteral("ValidationFailure: busy"));
    EXPECT_EQ(envelopeCode(Json::parse(R"({"code":401})")), QStringLiteral("401"));
    EXPECT_EQ(envelopeCode(Json::parse(R"([401])")), std::nullopt);
}

TEST(Envelope, AnAnswersValueIsReadWhereItStandsOrHandedOverNeverCopied)
{
    // An answer's value may be tens of megabytes of JSON: a copy took seconds, and as long again to
    // free. Read from a body in place, the value is the body's own; from a body handed over, the
    // value's own elements move with it.
    struct Case {
        const char* name;
        const char* body;
        // Where the value stands in the body.
        const Json& (*value)(const Json& body);
    };
    const Case cases[] = {
        { "an envelope", R"({"code":200,"data":[{"a":1},{}]})",
            [](const Json& body) -> const Json& { return *json::find(body, "data"); } },
        { "a body that is no envelope", R"([{"a":1},{}])", [](const Json& body) -> const Json& { return body; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json body = Json::parse(c.body);
        const Json& read = extractApiData(body);
        EXPECT_EQ(&read, &c.value(body));

        Json handed = Json::parse(c.body);
        const Json* first = &c.value(handed).front();
        const Json value = extractApiData(std::move(handed));
        EXPECT_EQ(&value.front(), first);
        EXPECT_EQ(value, c.value(body));
    }
    // No value at all is null, whichever way it is read.
    const Json empty = Json::parse(R"({"code":200})");
    EXPECT_TRUE(extractApiData(empty).is_null());
    EXPECT_TRUE(extractApiData(Json::parse(R"({"code":200})")).is_null());
}

TEST(Envelope, RequireMapAcceptsOnlyObjects)
{
    const Json object = Json::parse(R"({"a":1})");
    EXPECT_EQ(&requireMap(object), &object); // a view, not a copy
    for (const char* body : { "[1]", "1", "null", "\"x\"" }) {
        try {
            requireMap(Json::parse(body));
            ADD_FAILURE() << body;
        } catch (const UnknownFailure& failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("服务端返回的数据格式不正确"));
        }
    }
}

TEST(ErrorText, FormsByKind)
{
    auto text = [](auto error) { return errorText(std::make_exception_ptr(error)); };
    EXPECT_EQ(text(QuotaFailure(QStringLiteral("AI 额度不足，请升级会员"))),
        QStringLiteral("QuotaFailure: AI 额度不足，请升级会员"));
    EXPECT_EQ(text(ValidationFailure(QStringLiteral("请求失败"))), QStringLiteral("ValidationFailure: 请求失败"));
    EXPECT_EQ(text(AppFailure(QStringLiteral("x"))), QStringLiteral("AppFailure: x"));
    EXPECT_EQ(text(ArgumentError(QStringLiteral("名称需为 1～80 字"))), QStringLiteral("名称需为 1～80 字"));
    EXPECT_EQ(text(StateError(QStringLiteral("请重新登录"))), QStringLiteral("请重新登录"));
    EXPECT_EQ(text(std::runtime_error("disk full")), QStringLiteral("Exception: disk full"));
    // A screen that tests for AppFailure shows the message alone.
    EXPECT_EQ(
        errorMessage(std::make_exception_ptr(UnknownFailure(QStringLiteral("服务器忙")))), QStringLiteral("服务器忙"));
    EXPECT_EQ(errorMessage(std::make_exception_ptr(std::runtime_error("x"))), QStringLiteral("Exception: x"));
}
