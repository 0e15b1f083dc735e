/*
 * Feeds literal JSON to the parsing and body-building functions of AuthRemoteService and compares
 * the results. Where a table mixes successes and failures, each outcome is turned into one string,
 * so that a parsed value and a thrown error can share a column. The last test is of another kind:
 * it reads the service's source as text and checks the form of its co_await expressions with
 * patterns.
 */
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "features/auth/data/remote/auth_remote_service.h"
#include "support/app_harness.h"
#include "support/test_environment.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// Returns "ok" when the call ends normally, otherwise the text of whatever it threw, such as
// "ValidationFailure: x". The text holds both the kind of failure and its message, so one
// comparison covers both.
QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (...) {
        return errorText(std::current_exception());
    }
    return QStringLiteral("ok");
}

} // namespace

TEST(AuthRemoteService, ParsesUsers)
{
    struct Case {
        const char* data;
        QString outcome;
    };
    // The id may come as userId or id, and 7.0 is read as 7, but the text "5" counts as no id at
    // all. A username of 12 becomes the text "12", while a number as nickname is a format error.
    const std::vector<Case> cases = {
        { R"({"userId":5,"username":"amy"})", QStringLiteral("5 amy") },
        { R"({"id":7,"username":"bob"})", QStringLiteral("7 bob") },
        { R"({"id":7.0,"username":12})", QStringLiteral("7 12") },
        { R"({"userId":"5","username":"amy"})", QStringLiteral("UnknownFailure: 用户数据缺少 id") },
        { R"({"username":"amy"})", QStringLiteral("UnknownFailure: 用户数据缺少 id") },
        { R"({"id":1,"nickname":3})", QStringLiteral("wrong kind") },
    };
    for (const auto& c : cases) {
        QString outcome;
        try {
            const UserSession user = AuthRemoteService::parseUser(Json::parse(c.data));
            outcome = QString::number(test::userIdOf(user)) + QLatin1Char(' ') + user.username;
        } catch (const FormatError&) {
            // Must stand before the catch-all, and gives a fixed text so that the table does not
            // depend on the wording of the format error.
            outcome = QStringLiteral("wrong kind");
        } catch (...) {
            outcome = errorText(std::current_exception());
        }
        EXPECT_EQ(outcome, c.outcome) << c.data;
    }

    // Only the id is given, so every value below is a default. An absent username is accepted here
    // and becomes empty, whereas parseSignIn refuses it.
    const UserSession defaults = AuthRemoteService::parseUser(Json::parse(R"({"id":1})"));
    EXPECT_EQ(defaults.username, QString());
    EXPECT_EQ(defaults.englishLevel, 3);
    EXPECT_EQ(defaults.planLevel, QStringLiteral("FREE"));
    EXPECT_EQ(defaults.llmProvider, QStringLiteral("deepseek"));
    EXPECT_DOUBLE_EQ(defaults.llmTemperature, 0.7);
    EXPECT_EQ(defaults.llmMaxTokens, 8192);
    EXPECT_FALSE(defaults.isLocal);
    EXPECT_FALSE(defaults.onboardingComplete);
}

TEST(AuthRemoteService, SignInNeedsTokenIdAndNameAndIgnoresTheServicesOnboarding)
{
    // englishLevel is 2, unlike the default of 3, which shows that the service's value is read;
    // onboardingComplete is sent as true and must still come out false.
    const auto ok = AuthRemoteService::parseSignIn(
        Json::parse(R"({"token":"t","userId":5,"username":"amy","onboardingComplete":true,"englishLevel":2})"));
    EXPECT_EQ(ok.token, QStringLiteral("t"));
    EXPECT_EQ(test::userIdOf(ok.user), 5);
    EXPECT_FALSE(ok.user.onboardingComplete);
    EXPECT_EQ(ok.user.englishLevel, 2);
    // Each body lacks exactly one required field: the username, the token, then the id.
    for (const char* data :
        { R"({"token":"t","userId":5})", R"({"userId":5,"username":"a"})", R"({"token":"t","username":"a"})" }) {
        EXPECT_EQ(failureOf([&] { AuthRemoteService::parseSignIn(Json::parse(data)); }),
            QStringLiteral("UnknownFailure: 登录响应缺少必要字段"))
            << data;
    }
}

TEST(AuthRemoteService, EnvelopeIsStrict)
{
    struct Case {
        const char* body;
        QString data;
        QString success;
    };
    // The code may be the number 200 or the text "200". The second row has a list as data, so
    // requireData fails where requireSuccess passes. Only 401 becomes an UnauthorizedFailure; 402,
    // 500, an absent code and a null body are all a ValidationFailure, with a fallback message
    // when none is sent.
    const std::vector<Case> cases = {
        { R"({"code":200,"data":{"a":1}})", QStringLiteral("ok"), QStringLiteral("ok") },
        { R"({"code":"200","data":[1]})", QStringLiteral("UnknownFailure: 服务端返回的数据格式不正确"),
            QStringLiteral("ok") },
        { R"({"data":{"a":1}})", QStringLiteral("ValidationFailure: 请求失败"),
            QStringLiteral("ValidationFailure: 请求失败") },
        { R"({"code":401,"message":"过期"})", QStringLiteral("UnauthorizedFailure: 过期"),
            QStringLiteral("UnauthorizedFailure: 过期") },
        { R"({"code":402})", QStringLiteral("ValidationFailure: 请求失败"),
            QStringLiteral("ValidationFailure: 请求失败") },
        { R"({"code":500,"message":"x"})", QStringLiteral("ValidationFailure: x"),
            QStringLiteral("ValidationFailure: x") },
        { R"(null)", QStringLiteral("ValidationFailure: 请求失败"), QStringLiteral("ValidationFailure: 请求失败") },
    };
    for (const auto& c : cases) {
        const Json body = Json::parse(c.body);
        EXPECT_EQ(failureOf([&] { AuthRemoteService::requireData(body); }), c.data) << c.body;
        EXPECT_EQ(failureOf([&] { AuthRemoteService::requireSuccess(body); }), c.success) << c.body;
    }
}

TEST(AuthRemoteService, RegisterBodyTrimsOrLeavesOutTheNickname)
{
    // The dumped text is compared, so the order of the keys is checked too.
    EXPECT_EQ(AuthRemoteService::registerBody("a@b.c", "  Amy ", "pw", "amy").dump(),
        R"({"username":"amy","email":"a@b.c","password":"pw","nickname":"Amy"})");
    // U+3000 is the ideographic space: trimming has to remove it like an ordinary blank, and a
    // nickname left empty by that is not sent.
    EXPECT_FALSE(AuthRemoteService::registerBody("a@b.c", " \u3000 ", "pw", "amy").contains("nickname"));
}

// GCC 12 destroys some temporaries of a co_await expression twice, so each call of the account
// client is made in a statement of its own and only the named task is awaited.
TEST(AuthRemoteService, AwaitsOnlyNamedTasks)
{
    QFile file(test::sourceFile(QStringLiteral("src/features/auth/data/remote/auth_remote_service.cpp")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QString source = QString::fromUtf8(file.readAll());
    // Captures everything from co_await to the next semicolon, across line breaks too.
    static const QRegularExpression awaiting(QStringLiteral("\\bco_await\\b([^;]*);"));
    // Accepts a bare name or std::move(name). A call such as client.post(body) does not match,
    // because of its dot and parentheses.
    static const QRegularExpression namedTask(QStringLiteral("^\\s*(std::move\\(\\s*\\w+\\s*\\)|\\w+)\\s*$"));
    int awaits = 0;
    for (QRegularExpressionMatchIterator it = awaiting.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        ++awaits;
        EXPECT_TRUE(namedTask.match(match.captured(1)).hasMatch())
            << "line " << source.left(match.capturedStart()).count(QLatin1Char('\n')) + 1 << ": "
            << match.captured().simplified().toStdString();
    }
    // Without a lower bound the test would also pass if the pattern found nothing.
    EXPECT_GE(awaits, 10);
}
