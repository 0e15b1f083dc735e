/*
 * Passes a URL to the desktop only when it is a web address, and answers false if the check or the
 * desktop refuses it.
 */
#include "plugins/qt_url_launcher.h"

#include <QDesktopServices>

namespace kestrine::runner {

bool QtUrlLauncher::isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

QCoro::Task<bool> QtUrlLauncher::open(QUrl url)
{
    co_return isWebAddress(url) && QDesktopServices::openUrl(url);
}

} // namespace kestrine::runner
