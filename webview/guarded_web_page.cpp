/*
 * Keeps a web view on its own site and refuses the extra powers a page may ask for. A clicked link
 * to another site and the address meant for a new window both end at one link handler, whose
 * second argument is false for the first and true for the second. Permission and access requests
 * are turned down as their signals arrive.
 */
#include "guarded_web_page.h"

#include "shared/web/web_site.h"

#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

namespace kestrine {

namespace {

// The page a new window would show: it opens nothing, hands the first address it is asked for to
// the view's link handler and goes away.
class GuardedPopupCatcher final : public QWebEnginePage {
public:
    GuardedPopupCatcher(QWebEngineProfile* profile, GuardedWebPage::LinkHandler onLink, QObject* parent)
        : QWebEnginePage(profile, parent)
        , _onLink(std::move(onLink))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        // An about address, such as about:blank, leaves the catcher waiting for a real one.
        // deleteLater takes effect only back in the event loop, so _handled keeps a second request
        // from reaching the handler.
        if (!_handled && isWebViewAddress(url) && url.scheme() != u"about") {
            _handled = true;
            _onLink(url, true);
            deleteLater();
        }
        return false;
    }

private:
    GuardedWebPage::LinkHandler _onLink;
    bool _handled = false;
};

} // namespace

GuardedWebPage::GuardedWebPage(QWebEngineProfile* profile, LinkHandler onLink, QObject* parent)
    : QWebEnginePage(profile, parent)
    , _onLink(std::move(onLink))
{
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &GuardedWebPage::denyFeature);
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
        [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::quotaRequested, this, [](QWebEngineQuotaRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
        [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
        [](QWebEngineFullScreenRequest request) { request.reject(); });
}

void GuardedWebPage::denyFeature(const QUrl& origin, Feature feature)
{
    setFeaturePermission(origin, feature, PermissionDeniedByUser);
}

bool GuardedWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (!isWebViewAddress(url)) {
        return false;
    }
    if (isMainFrame && type == NavigationTypeLinkClicked && !isSameWebSite(url, this->url())) {
        // The handler's answer decides whether this page follows the link itself.
        return _onLink(url, false);
    }
    return true;
}

QWebEnginePage* GuardedWebPage::createWindow(WebWindowType)
{
    // Owned by this page, so a catcher that never gets an address is deleted along with it.
    return new GuardedPopupCatcher(profile(), _onLink, this);
}

} // namespace kestrine
