/*
 * Turns an id into one percent-encoded path segment, or throws when it could not stay one.
 */
#include "core/network/path_segment.h"

#include "core/errors/app_failure.h"

#include <QUrl>

namespace kestrine {

QString pathSegment(const QString& id)
{
    // Percent-encoding leaves dots unchanged, so these two would still act as path steps.
    const bool dotSegment = id == QLatin1String(".") || id == QLatin1String("..");
    const bool leavesSegment
        = id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('?')) || id.contains(QLatin1Char('#'));
    if (id.isEmpty() || dotSegment || leavesSegment) {
        throw ArgumentError(QStringLiteral("资源编号无效，请求未发送"));
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString pathSegment(qint64 id)
{
    return QString::number(id);
}

} // namespace kestrine
