#pragma once

#include "platform/library_export.h"

#include <QUrl>
#include <QWidget>

namespace kestrine {

// An embedded browser showing one web page. The view loads only "http" and "https" addresses,
// grants a page no permission, downloads nothing and lets no page reach the application or local
// files. A link the learner follows to another site is not opened in the view: the view reports
// it (externalLinkRequested) and the page decides.
class KESTRINE_EXPORT WebPageView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    ~WebPageView() override = default;
    Q_DISABLE_COPY_MOVE(WebPageView)

    virtual void load(const QUrl& url) = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual void reload() = 0;
    // The page's current address; empty when the view cannot tell.
    virtual QUrl url() const = 0;
    // The HTTP status the site answered the last load with when it failed that way (404, 500, ...):
    // the network worked, the site refused. 0 when the last load did not end so.
    virtual int failedHttpStatus() const = 0;

Q_SIGNALS:
    void loadStarted();
    // 0 to 100.
    void loadProgress(int percent);
    void loadFinished(bool ok);
    void externalLinkRequested(const QUrl& url);
};

} // namespace kestrine
