/*
 * Decides whether a link may be active: valid URLs only, either mailto with a path or http and
 * https with a host.
 */
#include "shared/markdown/markdown_links.h"

namespace kestrine {

bool isActiveMarkdownLink(const QUrl& url)
{
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1StringView("mailto")) {
        return !url.path().isEmpty();
    }
    return (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https")) && !url.host().isEmpty();
}

} // namespace kestrine
