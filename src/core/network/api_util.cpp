#include "core/network/api_util.h"

#include "core/errors/app_failure.h"

namespace kestrine {

Json extractApiData(const Json& body)
{
    if (!body.is_object() || !body.contains("code")) {
        return body;
    }
    const std::optional<QString> code = json::valueAsText(body["code"]);
    if (code == QStringLiteral("200")) {
        auto it = body.find("data");
        return it == body.end() ? Json() : *it;
    }
    std::optional<QString> message;
    if (auto it = body.find("message"); it != body.end()) {
        message = json::valueAsText(*it);
    }
    if (code == QStringLiteral("401")) {
        throw UnauthorizedFailure(QStringLiteral("登录已过期，请重新登录"));
    }
    if (code == QStringLiteral("402")) {
        throw QuotaFailure(QStringLiteral("AI 额度不足，请升级会员"));
    }
    const QString text = message.value_or(QStringLiteral("请求失败"));
    if (code == QStringLiteral("400")) {
        throw ValidationFailure(text);
    }
    throw UnknownFailure(text);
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
