/*
 * Shows web pages in a widget: the view draws a guarded page, whose loading signals are passed on
 * as those of WebPageView. The page runs on the profile given to the constructor, and profileOf
 * keeps one such profile for each learner. Links come back from the page through followLink, which
 * keeps a link of the current site here and sends the rest out as a signal. The HTTP status of a
 * failed load is stored before loadFinished reaches the listeners.
 */
#include "qt_web_page_view.h"

#include "guarded_web_page.h"
#include "shared/web/web_site.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <map>

namespace kestrine {

QWebEngineProfile* QtWebPageView::profileOf(qint64 learner)
{
    // One profile for every view made the whole run let a site's login of one learner open the next
    // learner's pages as theirs.
    static std::map<qint64, QWebEngineProfile*> profiles;
    // The reference is to the map's own slot, null for a new learner, so the assignment below also
    // fills the map. Learner 7's first call builds a profile and the second returns the same
    // pointer. The map has no lock, so calls must stay on the GUI thread.
    QWebEngineProfile*& profile = profiles[learner];
    if (!profile) {
        // No storage name: off the record.
        auto* made = new QWebEngineProfile(QCoreApplication::instance());
        made->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        made->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        QWebEngineSettings* settings = made->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
        settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        // Connected once, when the profile is made, so it covers each view that shares the
        // profile.
        QObject::connect(made, &QWebEngineProfile::downloadRequested, made,
            [](QWebEngineDownloadRequest* download) { download->cancel(); });
        profile = made;
    }
    return profile;
}

QtWebPageView::QtWebPageView(QWidget* parent, QWebEngineProfile* profile)
    : WebPageView(parent)
    , _view(new QWebEngineView(this))
    , _page(new GuardedWebPage(
          profile, [this](const QUrl& url, bool newWindow) { return followLink(url, newWindow); }, this))
{
    setObjectName(QStringLiteral("qtWebPageView"));
    _view->setPage(_page);
    _view->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);
    connect(_page, &QWebEnginePage::loadStarted, this, &WebPageView::loadStarted);
    connect(_page, &QWebEnginePage::loadProgress, this, &WebPageView::loadProgress);
    // How a load ended is told right after QWebEnginePage's loadFinished: the view's is sent once that
    // is known, so a site's HTTP failure is there for the page to name.
    connect(_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& loading) {
        // The error page shown after a failure reports its own loading. After a 404, its start
        // would set the status back to 0 before the queued loadFinished arrives.
        if (loading.isErrorPage()) {
            return;
        }
        if (loading.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            _failedHttpStatus = 0;
        } else if (loading.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            // Codes of other domains are not HTTP statuses: a 404 is kept as 404, a failed name
            // lookup gives 0.
            _failedHttpStatus
                = loading.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain ? loading.errorCode() : 0;
        }
    });
    connect(_page, &QWebEnginePage::loadFinished, this, &WebPageView::loadFinished, Qt::QueuedConnection);
}

void QtWebPageView::load(const QUrl& url)
{
    // A refused address is dropped without a signal, so a caller must not wait for loadFinished.
    if (isWebViewAddress(url)) {
        _page->load(url);
    }
}

void QtWebPageView::back()
{
    _page->triggerAction(QWebEnginePage::Back);
}

void QtWebPageView::forward()
{
    _page->triggerAction(QWebEnginePage::Forward);
}

void QtWebPageView::reload()
{
    _page->triggerAction(QWebEnginePage::Reload);
}

QUrl QtWebPageView::url() const
{
    return _page->url();
}

bool QtWebPageView::followLink(const QUrl& url, bool newWindow)
{
    // A new window of this site opens here; everything of another site goes outside.
    if (isSameWebSite(url, _page->url())) {
        // A plain click needs no load here, since returning true lets the page carry on with it.
        if (newWindow) {
            _page->load(url);
        }
        return true;
    }
    Q_EMIT externalLinkRequested(url);
    return false;
}

} // namespace kestrine
