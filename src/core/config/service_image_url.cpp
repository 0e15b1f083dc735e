/*
 * Completes image paths from the service; the API base URL's own path never enters the result.
 */
#include "core/config/service_image_url.h"

#include "core/config/app_config.h"

namespace kestrine {

QString resolveServiceImageUrl(const AppConfig& config, const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1String("http"))) {
        return path;
    }
    return config.origin().toString(QUrl::FullyEncoded) + path;
}

} // namespace kestrine
