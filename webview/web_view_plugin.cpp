// The entry point that libapp.so resolves when it first needs a browser view.
#include "qt_web_page_view.h"

#include <QtGlobal>

#include <unistd.h>

extern "C" Q_DECL_EXPORT kestrine::WebPageView* kestrineCreateWebPageView(QWidget* parent)
{
    // Chromium refuses to start as root unless its sandbox is off; a normal user keeps it.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    return new kestrine::QtWebPageView(parent);
}
