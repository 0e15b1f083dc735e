#include "core/network/system_proxy.h"

#include <QRegularExpression>

namespace kestrine {

namespace {
std::optional<QString>& storedProxy()
{
    static std::optional<QString> proxy;
    return proxy;
}

// A password may hold any of ":;,=/@" (only whitespace ends it for sure), so an entry's user
// information is taken to run up to its last "@"; too much removed is better than a secret shown.
QString entryWithoutCredentials(const QString& entry)
{
    const qsizetype at = entry.lastIndexOf(QLatin1Char('@'));
    if (at < 0) {
        return entry;
    }
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*://"));
    const QRegularExpressionMatch match = scheme.match(entry);
    const qsizetype start = match.hasMatch() ? match.capturedEnd() : 0;
    return entry.left(start) + entry.mid(at + 1);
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
    // Entries are separated by whitespace, or by ";" or "," right before the next "scheme://".
    static const QRegularExpression boundary(QStringLiteral("\\s+|[;,](?=[A-Za-z][A-Za-z0-9+.\\-]*://)"));
    QString result;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = boundary.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch separator = it.next();
        result += entryWithoutCredentials(text.mid(from, separator.capturedStart() - from)) + separator.captured();
        from = separator.capturedEnd();
    }
    result += entryWithoutCredentials(text.mid(from));
    return result;
}

} // namespace kestrine
