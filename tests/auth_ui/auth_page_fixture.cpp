/*
 * Boots the application harness with test doubles for its session, repository, storage, clock and
 * service address, and gives tests two helpers on top of it. The constructor prepares the
 * preferences, the stub's captcha answer and the overrides first, because the harness receives
 * them at construction. The captcha helper then drives the login page's slider through Qt events
 * and the shared fake clock, and the snack bar helper reads the overlay host of the running
 * application.
 */
#include "auth_page_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/platform/platform_providers.h"
#include "core/providers/clock_provider.h"
#include "core/storage/preferences.h"
#include "core/storage/storage_providers.h"
#include "features/auth/auth_providers.h"
#include "features/auth/presentation/pages/login_page.h"
#include "features/auth/presentation/widgets/slide_captcha.h"
#include "shared/widgets/overlay_host.h"

#include "support/fake_clock.h"
#include "support/in_memory_secure_storage.h"

#include <QApplication>
#include <QMouseEvent>

namespace kestrine::test {

AuthPageFixture::AuthPageFixture(
    QSize size, std::optional<SessionSnapshot> session, std::optional<QString> storedAccount)
    : clock(std::make_shared<FakeClock>())
{
    auto preferences = std::make_shared<Preferences>(preferencesDir.filePath(QStringLiteral("prefs.ini")));
    // The account is written before the harness exists, so a page that reads it while being built
    // already finds it.
    if (storedAccount) {
        preferences->setLastLoginAccount(*storedAccount);
    }
    AppConfig config;
    // The base address ends in /api, which the stub's route below repeats: the captcha check has
    // to arrive at /api/auth/captcha/verify to get the answer with tok-1.
    config.apiBaseUrl = QUrl(stub.origin() + QStringLiteral("/api"));
    stub.onJson("POST", "/api/auth/captcha/verify",
        Json { { "code", 200 }, { "data", { { "passed", true }, { "captchaToken", "tok-1" } } } });
    std::vector<ProviderOverride> overrides {
        fixedSession(std::move(session)),
        authRepositoryProvider.overrideWithValue(std::shared_ptr<AuthRepository>(repository)),
        preferencesProvider.overrideWithValue(preferences),
        secureStorageProvider.overrideWithValue(
            std::shared_ptr<platform::SecureStorage>(std::make_shared<InMemorySecureStorage>())),
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        appConfigProvider.overrideWithValue(config),
        storage.override(),
    };
    harness = std::make_unique<AppHarness>(std::move(overrides), size);
}

AuthPageFixture::~AuthPageFixture()
{
    // Ends the application while the stub, clock, repository and preferences folder are still
    // alive; the explicit reset keeps that order even if the members are rearranged.
    harness.reset();
}

bool AuthPageFixture::passCaptcha()
{
    auto* login = page<LoginPage>();
    if (!login) {
        return false;
    }
    SlideCaptcha* captcha = login->captcha();
    const QPointF start(10, 24);
    // The pointer travels the captcha's full width, from 10 to 258 for a width of 248, so the drag
    // does not depend on the size the layout gave it.
    const QPointF end(10 + captcha->width(), 24);
    QMouseEvent press(
        QEvent::MouseButtonPress, start, captcha->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(captcha, &press);
    // Advancing the fake clock between press and move gives the drag a length of 200 ms without a
    // real wait.
    clock->advance(std::chrono::milliseconds(200));
    QMouseEvent move(QEvent::MouseMove, end, captcha->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(captcha, &move);
    QMouseEvent release(
        QEvent::MouseButtonRelease, end, captcha->mapToGlobal(end), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(captcha, &release);
    // The token depends on the stub's reply, so it is polled for; the captured page has to stay
    // alive until the wait ends.
    return waitUntil([login] { return login->captchaToken().has_value(); });
}

QString AuthPageFixture::snackBarText() const
{
    OverlayHost* host = harness->app().overlays();
    return host ? host->currentSnackBarText() : QString();
}

} // namespace kestrine::test
