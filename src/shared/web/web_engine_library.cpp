// Loading of the browser engine's library.
#include "core/platform/module_library.h"
#include "shared/web/web_page_view.h"
#include "shared/web/web_view_providers.h"

namespace kestrine {

WebPageView* createEngineWebPageView(QWidget* parent, qint64 learner)
{
    using WebEngineCreateFunction = WebPageView* (*)(QWidget*, qint64);
    // Resolved once per process; a library that failed to load is not tried again.
    static const auto create = reinterpret_cast<WebEngineCreateFunction>(
        resolveModuleFunction(QStringLiteral("libkestrine_webview.so"), "kestrineCreateWebPageView"));
    return create ? create(parent, learner) : nullptr;
}

} // namespace kestrine
