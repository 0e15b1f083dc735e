#pragma once

#include "platform/url_launcher.h"

namespace kestrine::runner {

// Hands web addresses to the desktop's default browser.
class QtUrlLauncher final : public platform::UrlLauncher {
public:
    QCoro::Task<bool> open(QUrl url) override;

    // Only absolute http and https addresses go to the browser: anything else (local files, other
    // handlers) could start a program instead.
    static bool isWebAddress(const QUrl& url);
};

} // namespace kestrine::runner
