/*
 * Decides from a reply's code whether its data is handed out or a failure is thrown. The const
 * overload of unwrapEnvelope makes every decision, and the rvalue overload calls it and then moves
 * the value out. References returned for a const body point into that body or at a shared null, so
 * the body must outlive them.
 */
#include "core/network/api_util.h"

#include "core/errors/app_failure.h"

#include <utility>

namespace kestrine {

namespace {

const QString kEnvelopeFallbackMessage = QStringLiteral("请求失败");

std::optional<QString> envelopeText(const Json& body, const char* key)
{
    const Json* value = json::find(body, key);
    return value ? json::valueAsText(*value) : std::nullopt;
}

// A missing code equals none of these texts and ends as UnknownFailure. For 401 and 402 the passed
// message is dropped.
[[noreturn]] void throwSharedFailure(const std::optional<QString>& code, const QString& message)
{
    if (code == QStringLiteral("401")) {
        throw UnauthorizedFailure(QStringLiteral("登录已过期，请重新登录"));
    }
    if (code == QStringLiteral("402")) {
        throw QuotaFailure(QStringLiteral("AI 额度不足，请升级会员"));
    }
    if (code == QStringLiteral("400")) {
        throw ValidationFailure(message);
    }
    throw UnknownFailure(message);
}

} // namespace

std::optional<QString> envelopeCode(const Json& body)
{
    return envelopeText(body, "code");
}

const Json& unwrapEnvelope(const Json& body, const EnvelopeRule& rule)
{
    using Kind = EnvelopeRule::Kind;
    // Gives the returned reference something lasting to point at when "data" is absent. All calls
    // share it, so it must never be moved from.
    static const Json kNone;
    // The key alone makes an envelope: {"code": null} does not pass through, and fails below as
    // not "200".
    const bool isEnvelope = body.is_object() && body.contains("code");
    if (rule.kind() == Kind::PassThrough && !isEnvelope) {
        return body;
    }
    if (rule.kind() == Kind::RequireEnvelope && !isEnvelope) {
        throw UnknownFailure(kEnvelopeFallbackMessage);
    }
    const std::optional<QString> code = envelopeCode(body);
    if (code == QStringLiteral("200")) {
        const Json* data = json::find(body, "data");
        return data ? *data : kNone;
    }
    const QString message = envelopeText(body, "message")
                                .value_or(rule.kind() == Kind::Refusal ? rule.sentence() : kEnvelopeFallbackMessage);
    // No case needs a break, since each one throws; throwSharedFailure is [[noreturn]], so it
    // cannot fall into RequireSuccess.
    switch (rule.kind()) {
    case Kind::PassThrough:
    case Kind::RequireEnvelope:
        throwSharedFailure(code, message);
    case Kind::RequireSuccess:
        if (code == QStringLiteral("401")) {
            throw UnauthorizedFailure(message);
        }
        throw ValidationFailure(message);
    case Kind::Refusal:
        throw ValidationFailure(message);
    case Kind::OneSentence:
        throw StateError(rule.sentence());
    }
    throw ValidationFailure(message);
}

Json unwrapEnvelope(Json&& body, const EnvelopeRule& rule)
{
    // The value is found (or the failure thrown) as in a body in place; then it is moved out of the
    // body, which is ours.
    const Json& data = unwrapEnvelope(std::as_const(body), rule);
    // The same address means the whole body passed through, so it is moved as one.
    if (&data == &body) {
        return std::move(body);
    }
    // This null may be the shared static one, so a fresh null is returned instead of moving from
    // it.
    if (data.is_null()) {
        return Json();
    }
    // Here `data` lies inside `body`, which the caller gave up, so casting away const only undoes
    // the const view taken above.
    return std::move(const_cast<Json&>(data));
}

const Json& extractApiData(const Json& body)
{
    return unwrapEnvelope(body, EnvelopeRule::passThrough());
}

Json extractApiData(Json&& body)
{
    return unwrapEnvelope(std::move(body), EnvelopeRule::passThrough());
}

const Json& requireMap(const Json& value)
{
    if (!value.is_object()) {
        throw UnknownFailure(QStringLiteral("服务端返回的数据格式不正确"));
    }
    return value;
}

const Json& requireList(const Json& value)
{
    if (!value.is_array()) {
        throw UnknownFailure(QStringLiteral("服务端返回的列表格式不正确"));
    }
    return value;
}

} // namespace kestrine
