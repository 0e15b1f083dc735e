#include "core/network/system_proxy.h"

#include <QRegularExpression>

namespace kestrine {

namespace {
std::optional<QString>& storedProxy()
{
    static std::optional<QString> proxy;
    return proxy;
}
} // namespace

std::optional<QString> systemProxy()
{
    return storedProxy();
}

void setSystemProxy(std::optional<QString> text)
{
    storedProxy() = std::move(text);
}

QString withoutCredentials(const QString& text)
{
    // A user-info part runs from a separator (or the start) up to the last "@" before the host.
    static const QRegularExpression userInfo(QStringLiteral("(^|[\\s/;=,])[^\\s/;=,]*@"));
    QString result = text;
    result.replace(userInfo, QStringLiteral("\\1"));
    return result;
}

} // namespace kestrine
