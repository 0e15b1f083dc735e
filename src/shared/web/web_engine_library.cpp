// Loading of the browser engine's library.
#include "shared/web/web_page_view.h"
#include "shared/web/web_view_providers.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>

#include <dlfcn.h>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcWebEngineLibrary, "kestrine.web.engine", QtWarningMsg)

using WebEngineCreateFunction = WebPageView* (*)(QWidget*);

// The folder of libapp.so itself: the engine's library is installed beside it.
QString webEngineLibraryFolder()
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&createEngineWebPageView), &info) == 0 || !info.dli_fname) {
        return {};
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

WebEngineCreateFunction webEngineCreateFunction()
{
    // Resolved once per process; a library that failed to load is not tried again.
    static const WebEngineCreateFunction create = []() -> WebEngineCreateFunction {
        QLibrary library(QDir(webEngineLibraryFolder()).filePath(QStringLiteral("libkestrine_webview.so")));
        auto function = reinterpret_cast<WebEngineCreateFunction>(library.resolve("kestrineCreateWebPageView"));
        if (!function) {
            qCWarning(lcWebEngineLibrary) << "browser engine not loaded:" << library.errorString();
        }
        return function;
    }();
    return create;
}

} // namespace

WebPageView* createEngineWebPageView(QWidget* parent)
{
    const WebEngineCreateFunction create = webEngineCreateFunction();
    return create ? create(parent) : nullptr;
}

} // namespace kestrine
