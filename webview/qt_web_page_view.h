#pragma once

#include "shared/web/web_page_view.h"

class QWebEngineProfile;
class QWebEngineView;

namespace kestrine {

class GuardedWebPage;

// The embedded browser on QtWebEngine: a private profile kept in memory only (no cookies, cache or
// history on disk), no web channel, no plug-ins, local content kept from remote and local files,
// downloads cancelled, every permission denied (see GuardedWebPage).
class QtWebPageView final : public WebPageView {
    Q_OBJECT
public:
    explicit QtWebPageView(QWidget* parent);
    Q_DISABLE_COPY_MOVE(QtWebPageView)

    void load(const QUrl& url) override;
    void back() override;
    void forward() override;
    void reload() override;
    QUrl url() const override;
    int failedHttpStatus() const override { return _failedHttpStatus; }

    // The profile every view of the process shares.
    static QWebEngineProfile* sharedProfile();

private:
    bool followLink(const QUrl& url, bool newWindow);

    QWebEngineView* _view;
    GuardedWebPage* _page;
    int _failedHttpStatus = 0;
};

} // namespace kestrine
