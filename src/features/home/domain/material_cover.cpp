/*
 * Decides from a cover string's prefix and the material's source type whether to offer a network
 * address, a local path or both; it touches neither disk nor network.
 */
#include "features/home/domain/material_cover.h"

#include <QUrl>

namespace kestrine {

MaterialCoverSource materialCoverSource(const LearningMaterial& material, const QString& apiOrigin)
{
    const QString cover = material.coverUrl.value_or(QString());
    if (cover.isEmpty()) {
        return {};
    }
    if (cover.startsWith(QLatin1String("http"))) {
        return { cover, QString() };
    }
    const bool rooted = cover.startsWith(QLatin1Char('/'));
    if (material.sourceType != QLatin1String("upload_file")) {
        return rooted ? MaterialCoverSource { apiOrigin + cover, QString() } : MaterialCoverSource { QString(), cover };
    }
    return { rooted ? apiOrigin + cover : QString(), cover };
}

QString materialApiOrigin(const QString& apiBaseUrl)
{
    const QUrl url(apiBaseUrl);
    // Only scheme, host and port stay, with no slash at the end, so appending a "/" path gives
    // exactly one slash.
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::StripTrailingSlash);
}

} // namespace kestrine
