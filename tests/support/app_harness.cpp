/*
 * Builds the root view over a provider container for tests, together with ready-made sessions to
 * sign it in. The harness puts its own defaults before the test's overrides, shows the window and
 * then pumps events by hand, since no event loop runs between a test's steps.
 */
#include "support/app_harness.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/async/completion.h"
#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "features/auth/auth_providers.h"

#include <QCoreApplication>

#include <cstdlib>

namespace kestrine::test {

QCoro::Task<SessionSnapshot> FixedSessionController::build()
{
    if (!_snapshot) {
        // A session that never finishes loading.
        Completion<> never;
        co_await never;
    }
    // A copy: the session may be built again.
    co_return SessionSnapshot(*_snapshot);
}

// Each channel must differ by less than 40: for a red of 200, a pixel's 239 matches and 240 does
// not. QRect's bottom and right are inclusive, hence the <= in both loops, and an empty area gives
// false. The area should lie inside the picture.
bool areaHasColour(const QImage& picture, const QRect& area, const QColor& colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40
                && std::abs(pixel.blue() - colour.blue()) < 40) {
                return true;
            }
        }
    }
    return false;
}

ProviderOverride fixedSession(std::optional<SessionSnapshot> snapshot)
{
    // The lambda keeps its own copy of the snapshot, so every controller it makes starts from the
    // same session.
    return sessionControllerProvider.overrideWith(
        [snapshot]() { return std::make_unique<FixedSessionController>(snapshot); });
}

SessionSnapshot signedInSession(bool onboardingComplete)
{
    UserSession user;
    user.setId(7);
    user.username = QStringLiteral("member");
    user.englishLevel = 3;
    user.onboardingComplete = onboardingComplete;
    return SessionSnapshot::of(user);
}

AppHarness::AppHarness(std::vector<ProviderOverride> overrides, QSize size)
{
    // Nothing reaches beyond this machine: unless a test says otherwise, the service is a closed
    // loopback port (the start-up update check fails quietly there).
    AppConfig offline;
    offline.apiBaseUrl = QUrl(QStringLiteral("http://127.0.0.1:9/api"));
    overrides.insert(overrides.begin(), appConfigProvider.overrideWithValue(offline)); // a later one wins
    _container = std::make_unique<ProviderContainer>(std::move(overrides));
    _app = std::make_unique<VellumixApp>(*_container);
    _app->resize(size);
    _app->show();
    settle();
}

AppHarness::~AppHarness()
{
    // The view refers to the container, so it goes first. Deletes it deferred are then carried out
    // while the container still exists.
    _app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _container.reset();
}

AppRouter& AppHarness::router()
{
    return _app->router();
}

void AppHarness::settle(int rounds)
{
    // Work done in one round may queue more, hence several rounds. Deferred deletes are sent
    // explicitly because processEvents does not deliver them outside a running event loop.
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void AppHarness::resize(QSize size)
{
    _app->resize(size);
    settle();
}

} // namespace kestrine::test
