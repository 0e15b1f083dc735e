#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

namespace kestrine::platform {

// Opens web addresses in the default browser.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // True when the browser was asked to open it; false for an address it cannot open.
    virtual QCoro::Task<bool> open(QUrl url) = 0;
};

} // namespace kestrine::platform
