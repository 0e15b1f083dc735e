#include "captcha_fixture.h"

#include "core/network/network_providers.h"
#include "core/network/system_proxy.h"
#include "features/auth/auth_providers.h"
#include "features/auth/data/captcha_check.h"

#include "support/app_harness.h"
#include "support/call_watch.h"
#include "support/test_environment.h"

#include <QSignalSpy>

#include <algorithm>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

const std::string kVerifyPath = "/api/auth/captcha/verify";

Json passedReply(const char* token = "captcha-token-1")
{
    return Json { { "code", 200 }, { "message", "ok" }, { "data", { { "passed", true }, { "captchaToken", token } } } };
}

TEST(SlideCaptchaTest, ThePassRuleWeighsOffsetAndReleaseSpeed)
{
    struct Case {
        const char* name;
        std::vector<PointerStep> steps;
        qint64 restMs;
        bool accepted;
        double totalDistance;
    };
    const double x0 = CaptchaFixture::kPressX;
    // A steady drag to `to` at `speed` pixels per second, one pointer report every 20 ms.
    const auto steady = [x0](double speed, double to) {
        std::vector<PointerStep> steps;
        for (double x = 0; x < to;) {
            x = std::min(to, x + speed * 0.02);
            steps.push_back({ 20, x0 + x });
        }
        return steps;
    };
    const std::vector<Case> cases {
        { "steady 250 px/s released at 65%", steady(250, 130), 0, false, 130 },
        { "steady 600 px/s released at 65%", steady(600, 130), 0, true, 130 },
        { "slow release at 85%", { { 100, x0 + 85 }, { 100, x0 + 170 } }, 200, false, 170 },
        { "slow release at 90%", { { 100, x0 + 90 }, { 100, x0 + 180 } }, 200, true, 180 },
        { "flick at 65%", { { 10, x0 + 65 }, { 10, x0 + 130 } }, 5, true, 130 },
        { "flick at 55%", { { 10, x0 + 55 }, { 10, x0 + 110 } }, 5, false, 110 },
        { "right then back counts both ways", { { 50, x0 + 190 }, { 50, x0 + 150 }, { 50, x0 + 190 } }, 200, true,
            270 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptchaFixture f;
        f.stub.onJson("POST", kVerifyPath, passedReply());
        QSignalSpy verified(f.captcha, &SlideCaptcha::verified);
        QSignalSpy resets(f.captcha, &SlideCaptcha::resetDone);
        ASSERT_EQ(f.captcha->maxOffset(), 200);

        f.drag(c.steps, c.restMs);

        if (!c.accepted) {
            EXPECT_EQ(resets.count(), 1);
            EXPECT_EQ(f.captcha->offset(), 0);
            EXPECT_FALSE(f.captcha->isVerifying());
            QCoreApplication::processEvents();
            EXPECT_TRUE(f.stub.requests().empty());
            continue;
        }
        // The knob snaps to the end before the request goes out.
        EXPECT_EQ(f.captcha->offset(), 200);
        EXPECT_TRUE(f.captcha->isVerifying());
        ASSERT_TRUE(verified.wait(20000));
        EXPECT_EQ(verified.at(0).at(0).toString(), QStringLiteral("captcha-token-1"));
        EXPECT_TRUE(f.captcha->isPassed());
        EXPECT_FALSE(f.captcha->isVerifying());
        EXPECT_EQ(resets.count(), 0);

        const auto requests = f.stub.requestsTo(kVerifyPath);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_FALSE(requests[0].header("satoken").has_value());
        EXPECT_EQ(requests[0].header("accept").value_or(""), "application/json");
        const Json body = requests[0].json();
        ASSERT_EQ(body["track"].size(), c.steps.size() + 1);
        EXPECT_DOUBLE_EQ(body["totalDistance"].get<double>(), c.totalDistance);
        qint64 elapsed = 0;
        for (const PointerStep& step : c.steps) {
            elapsed += step.afterMs;
        }
        EXPECT_EQ(body["duration"].get<qint64>(), elapsed + c.restMs);
    }
}

TEST(SlideCaptchaTest, SamplesStartAtTheKnobCentreAndCountTimeBetweenThemselves)
{
    CaptchaFixture f;
    f.stub.onJson("POST", kVerifyPath, passedReply());
    QSignalSpy verified(f.captcha, &SlideCaptcha::verified);
    f.drag({ { 16, CaptchaFixture::kPressX + 195 } }, 4);
    ASSERT_TRUE(verified.wait(20000));

    const Json body = f.stub.requestsTo(kVerifyPath).at(0).json();
    ASSERT_EQ(body["track"].size(), 2u) << "one start and one update";
    const Json& first = body["track"][0];
    EXPECT_EQ(first["x"].get<double>(), 22.0);
    EXPECT_EQ(first["dt"].get<qint64>(), 0);
    EXPECT_TRUE(first["x"].is_number_float());
    EXPECT_TRUE(first["dt"].is_number_integer());
    EXPECT_NEAR(first["y"].get<double>(), CaptchaFixture::kPointerY - 22, 0.4);
    const Json& second = body["track"][1];
    EXPECT_EQ(second["x"].get<double>(), 195.0 + 22.0);
    EXPECT_EQ(second["dt"].get<qint64>(), 16);

    // Once passed, the control ignores further drags.
    f.drag({ { 50, CaptchaFixture::kPressX + 5 } }, 200);
    EXPECT_TRUE(f.captcha->isPassed());
    EXPECT_EQ(f.captcha->offset(), 200);
}

TEST(SlideCaptchaTest, AFailedCheckShowsTheNoticeShakesAndResets)
{
    const std::string longBody = std::string(230, 'x') + "\nend";
    struct Case {
        const char* name;
        int status;
        std::string body;
        QString firstLine;
        std::optional<QString> respLine;
    };
    const std::vector<Case> cases {
        { "passed without a token", 200, R"({"code":"200","message":"ok","data":{"passed":true}})",
            QStringLiteral("安全校验未通过，请重试"), std::nullopt },
        { "service refuses", 200, R"({"code":400,"message":"轨迹异常","data":null})", QStringLiteral("轨迹异常"),
            std::nullopt },
        { "not passed", 200, R"({"code":200,"data":{"passed":false,"captchaToken":"t"}})",
            QStringLiteral("安全校验未通过，请重试"), std::nullopt },
        { "data is a list", 200, R"({"code":200,"data":[{"passed":true,"captchaToken":"t"}]})",
            QStringLiteral("安全校验未通过，请重试"), std::nullopt },
        { "data is a text", 200, R"({"code":"200","data":"passed"})", QStringLiteral("安全校验未通过，请重试"),
            std::nullopt },
        { "bad status with a long body", 502, longBody, QStringLiteral("服务器返回异常（502），"),
            QStringLiteral("[resp] ") + QString(220, QLatin1Char('x')) + QStringLiteral("…") },
        { "bad status with a short body", 500, "line one\r\nline two", QStringLiteral("服务器返回异常（500），"),
            QStringLiteral("[resp] line one line two") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptchaFixture f;
        f.stub.on("POST", kVerifyPath,
            [&c](const StubRequest&) { return StubResponse::text(c.body, "application/json", c.status); });
        QSignalSpy verified(f.captcha, &SlideCaptcha::verified);
        QSignalSpy resets(f.captcha, &SlideCaptcha::resetDone);
        f.drag({ { 100, CaptchaFixture::kPressX + 200 } }, 100);

        ASSERT_TRUE(waitUntil([&] { return !f.host->currentSnackBarText().isEmpty(); }));
        const QStringList lines = f.host->currentSnackBarText().split(QLatin1Char('\n'));
        EXPECT_TRUE(lines.at(0).startsWith(c.firstLine)) << lines.at(0).toStdString();
        int next = 1;
        if (c.respLine) {
            ASSERT_GE(lines.size(), 4);
            EXPECT_EQ(lines.at(1), *c.respLine);
            next = 2;
        }
        ASSERT_EQ(lines.size(), next + 2);
        EXPECT_TRUE(lines.at(next).startsWith(QStringLiteral("[req] {\"track\":[{\"x\":22.0,")))
            << lines.at(next).toStdString();
        EXPECT_EQ(lines.at(next + 1), QStringLiteral("[net] sysProxy=none (direct)"));
        EXPECT_TRUE(f.captcha->isFailed());
        EXPECT_EQ(resets.count(), 0);

        // The reset waits for the shake to finish.
        f.clock->advance(std::chrono::milliseconds(499));
        EXPECT_EQ(resets.count(), 0);
        f.clock->advance(std::chrono::milliseconds(1));
        EXPECT_EQ(resets.count(), 1);
        EXPECT_EQ(f.captcha->offset(), 0);
        EXPECT_FALSE(f.captcha->isFailed());
        EXPECT_TRUE(f.captcha->track().empty());
        EXPECT_EQ(verified.count(), 0);
    }
}

TEST(SlideCaptchaTest, TheNoticeQuotesTheSystemProxyWithoutCredentials)
{
    CaptchaFixture f;
    f.container->read(systemProxyTextProvider)->setText(QStringLiteral("http://user:secret@proxy.local:8080"));
    f.stub.onJson("POST", kVerifyPath, Json { { "code", 500 }, { "message", nullptr } });
    f.drag({ { 100, CaptchaFixture::kPressX + 200 } }, 100);
    ASSERT_TRUE(waitUntil([&] { return !f.host->currentSnackBarText().isEmpty(); }));
    const QString notice = f.host->currentSnackBarText();
    EXPECT_TRUE(notice.startsWith(QStringLiteral("安全校验未通过，请重试\n")));
    EXPECT_FALSE(notice.contains(QStringLiteral("secret")));
    EXPECT_TRUE(notice.contains(QStringLiteral("[net] sysProxy=http://proxy.local:8080"))) << notice.toStdString();
}

TEST(SlideCaptchaTest, AControlRemovedWhileItsRequestRunsStaysQuiet)
{
    CaptchaFixture f;
    const auto calls = std::make_shared<CallWatch>();
    f.container->read(noAuthDioProvider)->addInterceptor(calls);
    f.stub.onJson("POST", kVerifyPath, Json { { "code", 500 }, { "message", "no" } });
    const auto answer = f.stub.hold("POST", kVerifyPath);
    f.drag({ { 100, CaptchaFixture::kPressX + 200 } }, 100);
    ASSERT_TRUE(f.captcha->isVerifying());
    delete f.captcha;
    f.captcha = nullptr;
    ASSERT_TRUE(waitUntil([&] { return answer->waiting() == 1; }));
    // The refusal comes after the control has gone, and is dealt with.
    answer->release();
    ASSERT_TRUE(waitUntil([&] { return calls->ended() == 1 && calls->idle(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.host->currentSnackBarText().isEmpty());
    EXPECT_EQ(f.clock->pendingTimers(), 0);
}

TEST(SlideCaptchaTest, ACancelledDragResets)
{
    CaptchaFixture f;
    QSignalSpy resets(f.captcha, &SlideCaptcha::resetDone);
    f.press(CaptchaFixture::kPressX);
    f.moveTo(CaptchaFixture::kPressX + 120);
    ASSERT_TRUE(f.captcha->isDragging());
    f.captcha->hide();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_FALSE(f.captcha->isDragging());
    EXPECT_EQ(f.captcha->offset(), 0);
}

TEST(CaptchaCheckTest, TransportFailuresAreDescribedByKind)
{
    HttpResponse response;
    response.statusCode = 503;
    struct Case {
        HttpException error;
        QString expected;
    };
    const std::vector<Case> cases {
        { HttpException(HttpErrorKind::receiveTimeout, QStringLiteral("slow")),
            QStringLiteral("连接超时[receiveTimeout]：slow") },
        { HttpException(HttpErrorKind::badResponse, QStringLiteral("bad"), {}, response),
            QStringLiteral("服务器返回异常（503），bad") },
        { HttpException(HttpErrorKind::badResponse, QStringLiteral("bad")),
            QStringLiteral("服务器返回异常（未知状态码），bad") },
        { HttpException(HttpErrorKind::cancel, QStringLiteral("x")), QStringLiteral("请求已取消") },
        { HttpException(HttpErrorKind::unknown, QStringLiteral("boom")),
            QStringLiteral("未知网络错误[unknown]：boom") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describeCaptchaError(std::make_exception_ptr(c.error)), c.expected);
    }
    EXPECT_TRUE(describeCaptchaError(
        std::make_exception_ptr(HttpException(HttpErrorKind::unknown, QStringLiteral("Failed host lookup: a"))))
                    .startsWith(QStringLiteral("DNS 解析失败(Failed host lookup)：Failed host lookup: a —— ")));
    EXPECT_TRUE(describeCaptchaError(
        std::make_exception_ptr(HttpException(HttpErrorKind::connectionError, QStringLiteral("refused"))))
                    .startsWith(QStringLiteral("无法建立连接[connectionError]：refused —— ")));
    EXPECT_EQ(describeCaptchaError(std::make_exception_ptr(std::runtime_error("x"))),
        QStringLiteral("网络异常，安全校验请求失败（请检查是否能访问服务器）"));
    const CaptchaTrackPoint broken { std::nan(""), INFINITY, -5 };
    EXPECT_EQ(broken.toJson().dump(), R"({"x":0.0,"y":0.0,"dt":0})");
}

} // namespace

namespace {

TEST(SlideCaptchaTest, TheKnobFollowsThePointerOnScreen)
{
    CaptchaFixture f;
    f.press(CaptchaFixture::kPressX);
    f.clock->advance(std::chrono::milliseconds(50));
    f.moveTo(CaptchaFixture::kPressX + 100);
    ASSERT_EQ(f.captcha->offset(), 100);
    const QImage image = f.captcha->grab().toImage();
    if (const QByteArray dir = qgetenv("KESTRINE_SCREENSHOT_DIR"); !dir.isEmpty()) {
        image.save(QString::fromLocal8Bit(dir) + QStringLiteral("/captcha_mid_drag.png"));
    }
    const qreal ratio = image.devicePixelRatio();
    auto pixel = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
    EXPECT_EQ(pixel(2 + 100 + 6, 24), QColor(Qt::white)) << "the knob moved along";
    EXPECT_NE(pixel(2 + 6, 24), QColor(Qt::white)) << "the track shows where it was";
}

} // namespace
