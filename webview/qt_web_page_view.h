#pragma once

#include "shared/web/web_page_view.h"

class QWebEngineProfile;
class QWebEngineView;

namespace kestrine {

class GuardedWebPage;

// The embedded browser on QtWebEngine: a private profile of each learner kept in memory only (no
// cookies, cache or history on disk, and none of one learner's in another's views), no web channel,
// no plug-ins, local content kept from remote and local files, downloads cancelled, every permission
// denied (see GuardedWebPage).
class QtWebPageView final : public WebPageView {
    Q_OBJECT
public:
    QtWebPageView(QWidget* parent, QWebEngineProfile* profile);
    Q_DISABLE_COPY_MOVE(QtWebPageView)

    void load(const QUrl& url) override;
    void back() override;
    void forward() override;
    void reload() override;
    QUrl url() const override;
    int failedHttpStatus() const override { return _failedHttpStatus; }

    // The profile the views of one learner (their owner id) share for the rest of the process.
    static QWebEngineProfile* profileOf(qint64 learner);

private:
    bool followLink(const QUrl& url, bool newWindow);

    QWebEngineView* _view;
    GuardedWebPage* _page;
    int _failedHttpStatus = 0;
};

} // namespace kestrine
