// The entry point that libapp.so resolves when it first needs a browser view.
#include "qt_web_page_view.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QtGlobal>

#include <unistd.h>

// Qt's own hook for the context that every OpenGL context of the process shares with (exported by
// QtGui, declared in its private headers).
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// The browser engine draws through a context shared with the application's. Qt makes that context
// when the application starts only if Qt::AA_ShareOpenGLContexts was set before: on a real display
// that loads the OpenGL driver at every start-up (tens of MB, most of a second with a software
// driver), for a page few learners open. So it is made here, the first time a view is made; the
// windows of the application draw without OpenGL, so no context made earlier misses the sharing.
void webViewEnsureShareContext()
{
    if (qt_gl_global_share_context()) {
        return;
    }
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->create();
    qt_gl_set_global_share_context(context);
}

} // namespace

extern "C" Q_DECL_EXPORT kestrine::WebPageView* kestrineCreateWebPageView(QWidget* parent, qint64 learner)
{
    // Chromium refuses to start as root unless its sandbox is off; a normal user keeps it.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    webViewEnsureShareContext();
    return new kestrine::QtWebPageView(parent, kestrine::QtWebPageView::profileOf(learner));
}
