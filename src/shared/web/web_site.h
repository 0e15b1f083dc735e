#pragma once

#include "platform/library_export.h"

#include <QUrl>

namespace kestrine {

// Whether the embedded view may show this address: "http" or "https" with a host, or the empty
// page "about:blank".
KESTRINE_EXPORT bool isWebViewAddress(const QUrl& url);

// Whether two addresses belong to one site: the same host, without regard to case or a leading
// "www.".
KESTRINE_EXPORT bool isSameWebSite(const QUrl& a, const QUrl& b);

} // namespace kestrine
