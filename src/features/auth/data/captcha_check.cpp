/*
 * Sends a recorded captcha drag to the service and turns the answer into a token or a notice for
 * the learner. The samples and totals become a JSON body, verifyCaptcha posts it, and
 * captchaTokenFromReply accepts the reply only if it says the drag passed and carries a token.
 * Refusals and transfer errors travel as exceptions. The describe functions turn those into text,
 * and captchaFailureNotice adds the diagnostic lines beneath it. The HTTP client is built here
 * with its own limits on time and reply size.
 */
#include "features/auth/data/captcha_check.h"

#include "core/async/async_providers.h"
#include "core/config/config_providers.h"
#include "core/network/api_util.h"
#include "core/network/network_providers.h"
#include "features/auth/auth_providers.h"

#include <cmath>

namespace kestrine {

namespace {

const QString kNotPassed = QStringLiteral("安全校验未通过，请重试");
const QString kNetworkFailed = QStringLiteral("网络异常，安全校验请求失败（请检查是否能访问服务器）");
constexpr int kNoticeLineLimit = 220;
// The check answers whether it passed and a token, in the service's envelope.
constexpr qint64 kMaxCaptchaReplyBytes = qint64(64) << 10;
// Derived from the byte limit, so a change to the limit carries over to the deadline.
// createNoAuthHttpClient applies both.
constexpr std::chrono::milliseconds kCaptchaReplyDeadline = downloadDeadlineFor(kMaxCaptchaReplyBytes);

// JSON has no way to write NaN or infinity, so such a value becomes 0.0 and the field stays a
// number.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

QString kindName(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::connectionTimeout:
        return QStringLiteral("connectionTimeout");
    case HttpErrorKind::sendTimeout:
        return QStringLiteral("sendTimeout");
    case HttpErrorKind::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case HttpErrorKind::badCertificate:
        return QStringLiteral("badCertificate");
    case HttpErrorKind::badResponse:
        return QStringLiteral("badResponse");
    case HttpErrorKind::cancel:
        return QStringLiteral("cancel");
    case HttpErrorKind::connectionError:
        return QStringLiteral("connectionError");
    // Leaves the switch instead of using a default label, so the compiler can still warn when a
    // new kind is not handled.
    case HttpErrorKind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString describeHttpFailure(const HttpException& failure)
{
    // The client keeps no separate underlying error: its message already says what the transport reported.
    const QString detail = failure.message();
    const QString& message = failure.message();
    switch (failure.kind()) {
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::sendTimeout:
    case HttpErrorKind::receiveTimeout:
        return QStringLiteral("连接超时[") + kindName(failure.kind()) + QStringLiteral("]：") + detail;
    case HttpErrorKind::badCertificate:
        return QStringLiteral("服务器证书不被信任(badCertificate)：") + detail
            + QStringLiteral(" —— 多为手机系统时间不对，或网络做了 HTTPS 拦截(MITM)");
    case HttpErrorKind::badResponse: {
        // A bad response may come without a response object or with a status of 0, and both read
        // as an unknown status code.
        const QString status = failure.response() && failure.response()->statusCode > 0
            ? QString::number(failure.response()->statusCode)
            : QStringLiteral("未知状态码");
        return QStringLiteral("服务器返回异常（") + status + QStringLiteral("），") + detail;
    }
    case HttpErrorKind::cancel:
        return QStringLiteral("请求已取消");
    case HttpErrorKind::connectionError:
        return QStringLiteral("无法建立连接[connectionError]：") + detail
            + QStringLiteral(" —— 浏览器能开说明网络通，问题在 APP 联网方式(可能 IPv6/TLS)");
    case HttpErrorKind::unknown:
        break;
    }
    // Only failures of unknown kind get this far, so the cause is looked for in the message text.
    // The match is case-sensitive, and the DNS test comes first: a message that fits both tests is
    // reported as a DNS failure.
    if (message.contains(QStringLiteral("Failed host lookup"))) {
        return QStringLiteral("DNS 解析失败(Failed host lookup)：") + detail
            + QStringLiteral(" —— 浏览器能解析该域名而 APP 自身的网络栈不能，可能是设备的私人 DNS 或 IPv6 所致");
    }
    if (message.contains(QStringLiteral("HandshakeException")) || message.contains(QStringLiteral("CERT"))) {
        return QStringLiteral("TLS 握手失败：") + detail
            + QStringLiteral(" —— 请检查手机系统时间，或网络是否拦截 HTTPS");
    }
    return QStringLiteral("未知网络错误[") + kindName(failure.kind()) + QStringLiteral("]：") + detail;
}

QString oneLine(QString text)
{
    // The pair goes first so that a Windows line end becomes one space. With the single characters
    // replaced first, "a\r\nb" would end up with two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

Json CaptchaTrackPoint::toJson() const
{
    Json point = Json::object();
    point["x"] = finiteOrZero(x);
    point["y"] = finiteOrZero(y);
    // A negative step, as a clock set back would give, is sent as 0: -5 becomes 0 and 16 stays 16.
    point["dt"] = dt < 0 ? qint64(0) : dt;
    return point;
}

std::shared_ptr<HttpClient> createNoAuthHttpClient(Ref& ref)
{
    const AppConfig config = ref.watch(appConfigProvider);
    TransferLimits limits;
    limits.connect = std::chrono::milliseconds(15000);
    limits.receive = std::chrono::milliseconds(30000);
    limits.send = std::chrono::milliseconds(30000);
    limits.overall = kCaptchaReplyDeadline;
    HttpHeaders headers { { QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json") } };
    auto client = createPlainHttpClient(
        config.apiBaseUrl.toString(), limits, kMaxCaptchaReplyBytes, std::move(headers), ref.watch(clockProvider));
    // The callback holds its own shared pointer, so the client lives at least until disposal. It
    // is then closed even if a caller still holds it.
    ref.onDispose([client] { client->close(); });
    return client;
}

Json captchaRequestBody(const std::vector<CaptchaTrackPoint>& track, qint64 durationMs, double totalDistance)
{
    // Starting from an explicit array makes an empty track go out as [] and not as null. The
    // samples keep the order in which they were recorded.
    Json samples = Json::array();
    for (const CaptchaTrackPoint& point : track) {
        samples.push_back(point.toJson());
    }
    Json body = Json::object();
    body["track"] = std::move(samples);
    body["duration"] = durationMs;
    body["totalDistance"] = finiteOrZero(totalDistance);
    return body;
}

// Passes only when "passed" is the boolean true and "captchaToken" is a string; a "passed" of 1 or
// "true" is refused like a missing one. A null reply counts as a refusal, while any other reply
// that is not an object throws a FormatError.
QString captchaTokenFromReply(const Json& reply)
{
    if (reply.is_null()) {
        throw ValidationFailure(kNotPassed);
    }
    if (!reply.is_object()) {
        throw FormatError(QStringLiteral("The captcha reply is not a JSON object."));
    }
    const Json& data = unwrapEnvelope(reply, EnvelopeRule::refusedUnlessSuccess(kNotPassed));
    // A reply without a map under "data" is a refused check, not a failed transfer.
    if (!data.is_object()) {
        throw ValidationFailure(kNotPassed);
    }
    const Json* passed = json::find(data, "passed");
    const Json* token = json::find(data, "captchaToken");
    if (!passed || !passed->is_boolean() || !passed->get<bool>() || !token || !token->is_string()) {
        throw ValidationFailure(kNotPassed);
    }
    return json::toQString(token->get<std::string>());
}

QCoro::Task<QString> verifyCaptcha(std::shared_ptr<HttpClient> client, Json body)
{
    QCoro::Task<HttpResponse> posting = client->post(QString::fromLatin1(kCaptchaVerifyPath), std::move(body));
    const HttpResponse response = co_await std::move(posting);
    // Checked before the parsed data is looked at: a reply without a body is reported as a refused
    // check.
    if (response.body.isEmpty()) {
        throw ValidationFailure(kNotPassed);
    }
    co_return captchaTokenFromReply(response.data);
}

// Rethrows the stored exception to sort it by type. The pointer must hold an exception, since
// rethrowing a null one is undefined. An app failure shows its own message, an HTTP failure is
// described by kind, and anything else gets the general network text.
QString describeCaptchaError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppFailure& failure) {
        return failure.message();
    } catch (const HttpException& failure) {
        return describeHttpFailure(failure);
    } catch (...) {
        return kNetworkFailed;
    }
}

QString clipNoticeLine(const QString& text)
{
    // The limit counts UTF-16 units. A text of 220 is returned whole, while one of 221 becomes its
    // first 220 plus the ellipsis.
    if (text.size() <= kNoticeLineLimit) {
        return text;
    }
    return text.left(kNoticeLineLimit) + QStringLiteral("…");
}

QString captchaFailureNotice(std::exception_ptr error, const QString& requestJson, const std::optional<QString>& proxy)
{
    QString notice = describeCaptchaError(error);
    // Rethrown a second time only to reach the response an HttpException may carry. Other
    // exceptions are swallowed here, because describeCaptchaError has already put them into words
    // and the lines below must still be added.
    try {
        std::rethrow_exception(error);
    } catch (const HttpException& failure) {
        if (failure.response()) {
            notice
                += QStringLiteral("\n[resp] ") + clipNoticeLine(oneLine(QString::fromUtf8(failure.response()->body)));
        }
    } catch (...) {
    }
    notice += QStringLiteral("\n[req] ") + clipNoticeLine(requestJson);
    notice += QStringLiteral("\n[net] sysProxy=") + proxy.value_or(QStringLiteral("none (direct)"));
    return notice;
}

} // namespace kestrine
