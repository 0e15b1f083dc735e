/*
 * Runs one update check after the first page, putting it off while there is no page context or a
 * login prompt shows. start() begins a chain at retry 0, and an attempt that cannot run schedules
 * the next, both reasons for waiting using up the same count. finished is emitted for a check that
 * ran, even one that threw, but not when the attempts run out.
 */
#include "app/startup_update_check.h"

#include "app/app_providers.h"
#include "app/routing/navigator_key.h"
#include "app/vellumix_app.h"
#include "core/providers/clock_provider.h"
#include "features/updates/presentation/update_checker.h"

#include <QPointer>

namespace kestrine {

namespace {
constexpr std::chrono::milliseconds kWaitForPrompt { 1000 };
}

StartupUpdateCheck::StartupUpdateCheck(VellumixApp& app, std::function<bool()> loginPromptShowing)
    : QObject(&app)
    , _app(app)
    , _loginPromptShowing(std::move(loginPromptShowing))
    , _clock(app.container().read(clockProvider))
{
}

void StartupUpdateCheck::start()
{
    // Nothing of the check runs before the learner's first page is painted.
    QPointer<StartupUpdateCheck> self(this);
    _app.afterFirstPage([self]() {
        if (self) {
            self->attempt(0);
        }
    });
}

void StartupUpdateCheck::schedule(int retry)
{
    QPointer<StartupUpdateCheck> self(this);
    _app.afterNextFrame([self, retry]() {
        if (self) {
            self->attempt(retry);
        }
    });
}

QCoro::Task<> StartupUpdateCheck::attempt(int retry)
{
    QPointer<StartupUpdateCheck> self(this);
    ++_attempts;
    // Retries count from 0: with kMaxAttempts at 11, retry 10 is the last and schedules nothing
    // more.
    const bool lastAttempt = retry >= kMaxAttempts - 1;
    const std::optional<PageContext> context = rootNavigatorKey.currentContext();
    if (!context) {
        if (!lastAttempt) {
            schedule(retry + 1);
        }
        co_return;
    }
    if (!(_loginPromptShowing && _loginPromptShowing())) {
        // Set before the check starts, so isRunning() is already true when the coroutine first
        // suspends.
        _running = true;
        _hasRun = true;
        try {
            QCoro::Task<> check = UpdateChecker::checkAtStartup(*context);
            co_await std::move(check);
        } catch (...) {
            // The check reports its own failures; the flag below is reset in every case.
        }
        if (self) {
            _running = false;
            Q_EMIT finished();
        }
        co_return;
    }
    if (lastAttempt) {
        co_return;
    }
    // The coroutine holds its own reference, so the clock outlives a sleep during which this
    // object is destroyed.
    std::shared_ptr<Clock> clock = _clock;
    QCoro::Task<> wait = clock->sleep(kWaitForPrompt);
    co_await std::move(wait);
    if (self) {
        schedule(retry + 1);
    }
}

} // namespace kestrine
