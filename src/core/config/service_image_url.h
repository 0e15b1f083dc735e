#pragma once

#include <QString>

namespace kestrine {

struct AppConfig;

// The address of an image path the service sends (an avatar, a note cover): empty stays empty, an
// address that starts with "http" is taken as it is, and anything else is appended as it stands,
// without a separator, to the origin of the API base URL.
QString resolveServiceImageUrl(const AppConfig& config, const QString& path);

} // namespace kestrine
