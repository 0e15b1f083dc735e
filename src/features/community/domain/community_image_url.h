#pragma once

#include <QString>
#include <QUrl>

namespace kestrine {

// The address of an image path from the service (covers, avatars, images in community markdown):
// empty stays empty, a path beginning with "http" is used as it is, anything else is appended,
// without a separator, to `origin` (scheme, host and port of the API base URL).
QString resolveCommunityImageUrl(const QString& path, const QUrl& origin);

} // namespace kestrine
