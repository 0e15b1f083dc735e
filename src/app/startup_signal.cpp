/*
 * Marks two start-up milestones, then removes itself: the shell being on top with a local learner
 * in the session, and the next frame after that. The conditions are checked again on router
 * changes, not on session changes, until they first hold.
 */
#include "app/startup_signal.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "features/auth/auth_providers.h"
#include "platform/startup_marks.h"

#include <QPointer>

namespace kestrine {

const QLoggingCategory& lcStartup()
{
    return platform::startupCategory();
}

const char* const StartupSignal::kFirstPagePainted = "first page painted for the local learner";

void StartupSignal::watch(VellumixApp& app)
{
    if (lcStartup().isDebugEnabled()) {
        new StartupSignal(app);
    }
}

StartupSignal::StartupSignal(VellumixApp& app)
    : QObject(&app)
    , _app(app)
{
    setObjectName(QStringLiteral("startupSignal"));
    connect(&_app.router(), &AppRouter::changed, this, &StartupSignal::check);
    // The conditions may hold already, and then no router change need follow to trigger the check.
    check();
}

bool StartupSignal::localLearnerSeesTheShell() const
{
    if (!_app.router().stack().shellOnTop()) {
        return false;
    }
    const auto session = _app.container().read(sessionControllerProvider);
    return session.hasValue() && session.value().user && session.value().user->isLocal;
}

void StartupSignal::check()
{
    if (_waitingForFrame || !localLearnerSeesTheShell()) {
        return;
    }
    _waitingForFrame = true;
    platform::markStartup("shell and first page built");
    disconnect(&_app.router(), &AppRouter::changed, this, &StartupSignal::check);
    // The frame callback does not keep this object alive, so it must find out whether the object
    // still exists.
    QPointer<StartupSignal> self(this);
    _app.afterNextFrame([self]() {
        if (self) {
            self->report();
        }
    });
}

void StartupSignal::report()
{
    platform::markStartup(kFirstPagePainted);
    deleteLater();
}

} // namespace kestrine
