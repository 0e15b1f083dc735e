#pragma once

#include <QWebEnginePage>

#include <functional>

namespace kestrine {

// A web page that keeps to the rules of the embedded view: only "http" and "https" (and
// "about:blank") are loaded, every permission a site asks for is denied, and a link the learner
// follows to another site, or one that would open a new window, is handed to `onLink` instead of
// being opened here.
class GuardedWebPage final : public QWebEnginePage {
    Q_OBJECT
public:
    // Decides about a followed link: true when the view may open it itself.
    using LinkHandler = std::function<bool(const QUrl& url, bool newWindow)>;

    GuardedWebPage(QWebEngineProfile* profile, LinkHandler onLink, QObject* parent);
    Q_DISABLE_COPY_MOVE(GuardedWebPage)

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void denyFeature(const QUrl& origin, Feature feature);

    LinkHandler _onLink;
};

} // namespace kestrine
