#pragma once

#include "core/json/json.h"

#include <QString>
#include <QUrl>

namespace kestrine::http_url {

// The address of `path` under `baseUrl`, joined as text: a path that starts with "http:" or
// "https:" is used as it is; any other path is appended to the base, and doubled slashes after the
// scheme are collapsed. Query parameters follow after "?" (or "&" when the address has one).
QUrl join(const QString& baseUrl, const QString& path, const Json& query = Json::object());

// The query parameters as "a=1&b=x%20y" (lists repeat their key, objects nest as "a[b]").
// Null values are left out.
QString encodeQuery(const Json& query);

// Same scheme, host and port (the scheme's default port when none is given).
bool sameOrigin(const QUrl& a, const QUrl& b);

} // namespace kestrine::http_url
