/*
 * Shows the login-expired dialog and acts on the button chosen. The hook's handler calls
 * onTrigger(), which raises _showing and starts show(); that coroutine waits out the start-up
 * check, finds the root overlays, awaits the dialog and lowers the flag again. The prompt may be
 * destroyed during either wait, so the coroutine checks a guarded pointer before it touches a
 * member again.
 */
#include "app/login_expired_prompt.h"

#include "app/app_providers.h"
#include "app/app_router.h"
#include "app/routing/navigator_key.h"
#include "app/vellumix_app.h"
#include "core/identity/identity_providers.h"
#include "core/navigation/locations.h"
#include "core/providers/clock_provider.h"
#include "shared/widgets/alert_dialog.h"

#include <QPointer>

namespace kestrine {

const QString LoginExpiredPrompt::kTitle = QStringLiteral("登录已过期");
const QString LoginExpiredPrompt::kMessage = QStringLiteral("登录状态已失效，是否前往登录？");
const QString LoginExpiredPrompt::kLocalModeLabel = QStringLiteral("进入本地模式");
const QString LoginExpiredPrompt::kLoginLabel = QStringLiteral("登录");
const QString LoginExpiredPrompt::kLoginLocation = locations::login();

namespace {
enum class PromptChoice { localMode, login };
constexpr std::chrono::milliseconds kWaitForStartupCheck { 1000 };
} // namespace

LoginExpiredPrompt::LoginExpiredPrompt(VellumixApp& app, std::function<bool()> startupCheckRunning)
    : QObject(&app)
    , _app(app)
    , _startupCheckRunning(std::move(startupCheckRunning))
    , _clock(app.container().read(clockProvider))
    , _hook(app.container().read(loginPromptProvider))
{
    // The hook is shared and may outlive this object, so the handler holds a guarded pointer
    // instead of a bare this.
    QPointer<LoginExpiredPrompt> self(this);
    _hook->setHandler([self]() {
        if (self) {
            self->onTrigger();
        }
    });
}

LoginExpiredPrompt::~LoginExpiredPrompt()
{
    _hook->setHandler({});
}

void LoginExpiredPrompt::onTrigger()
{
    if (_showing) {
        return;
    }
    // Raised before the call because the coroutine runs at once up to its first wait, and may
    // already have lowered the flag by the time the call returns.
    _showing = true;
    show();
}

QCoro::Task<> LoginExpiredPrompt::show()
{
    QPointer<LoginExpiredPrompt> self(this);
    // A copy of its own keeps the clock alive through the sleep even if the prompt is destroyed
    // meanwhile.
    std::shared_ptr<Clock> clock = _clock;
    // Never on screen together with the start-up update dialog: wait until that check has ended.
    while (_startupCheckRunning && _startupCheckRunning()) {
        QCoro::Task<> wait = clock->sleep(kWaitForStartupCheck);
        co_await std::move(wait);
        if (!self || !_showing) {
            co_return;
        }
    }

    // Read after the wait, so that it is the context of this moment and not of the trigger.
    const std::optional<PageContext> context = rootNavigatorKey.currentContext();
    if (!context || !context->overlays) {
        // Nothing to show it on: let a later rejection prompt again rather than staying silent.
        _showing = false;
        co_return;
    }
    std::vector<AlertAction> actions {
        AlertAction { kLocalModeLabel, ButtonVariant::Text, PromptChoice::localMode },
        AlertAction { kLoginLabel, ButtonVariant::Filled, PromptChoice::login },
    };
    DialogOptions options;
    options.barrierDismissible = false;
    QCoro::Task<std::optional<std::any>> shown
        = showAlertDialog(*context->overlays, kTitle, kMessage, std::move(actions), options);
    const std::optional<PromptChoice> choice = resultAs<PromptChoice>(co_await std::move(shown));
    if (!self) {
        co_return;
    }
    // However the prompt closed, a later expiry may prompt again.
    _showing = false;
    // When the dialog closes without a choice the optional is empty and equals neither value, so
    // nothing is muted and no page opens.
    if (choice == PromptChoice::localMode) {
        _hook->setMuted(true);
    } else if (choice == PromptChoice::login && context->navigator) {
        context->navigator->go(kLoginLocation);
    }
}

} // namespace kestrine
