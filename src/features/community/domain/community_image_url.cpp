/*
 * Completes a relative image path with the scheme and authority of the origin, whose trailing
 * slash is stripped to avoid a double one.
 */
#include "features/community/domain/community_image_url.h"

namespace kestrine {

QString resolveCommunityImageUrl(const QString& path, const QUrl& origin)
{
    if (path.isEmpty() || path.startsWith(QLatin1String("http"))) {
        return path;
    }
    return origin.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash)
        + path;
}

} // namespace kestrine
