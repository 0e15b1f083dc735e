/*
 * Judges addresses by their parsed parts alone, with letter case evened out first.
 */
#include "shared/web/web_site.h"

namespace kestrine {

namespace {

QString webSiteHost(const QUrl& url)
{
    QString host = url.host().toLower();
    if (host.startsWith(QLatin1String("www."))) {
        host.remove(0, 4);
    }
    return host;
}

} // namespace

bool isWebViewAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"about") {
        return url.path() == u"blank";
    }
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool isSameWebSite(const QUrl& a, const QUrl& b)
{
    const QString host = webSiteHost(a);
    // Addresses without a host, such as two "about:blank" pages, never count as one site, though
    // their empty hosts are equal.
    return !host.isEmpty() && host == webSiteHost(b);
}

} // namespace kestrine
