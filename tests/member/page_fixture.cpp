/*
 * Runs the app's root view against a stubbed service and lets a test change replies, location and
 * learner while the view is live. The test's thread writes replies into a map under a mutex, and
 * the route handlers read that map when a request arrives. Navigation and session changes end by
 * settling the harness.
 */
#include "page_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/network/network_providers.h"
#include "core/providers/clock_provider.h"

namespace kestrine::test {

PageFixture::PageFixture(std::optional<SessionSnapshot> session, std::vector<ProviderOverride> extra, QSize size)
{
    // The session is read here first, because the overrides below move it away.
    _service = std::make_unique<ServiceSession>(stub, _files.filePath(QStringLiteral("preferences.ini")), session);
    std::vector<ProviderOverride> overrides = _service->overrides();
    overrides.insert(overrides.end(),
        { clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)), fixedSession(std::move(session)) });
    for (ProviderOverride& each : extra) {
        overrides.push_back(std::move(each));
    }
    _harness = std::make_unique<AppHarness>(std::move(overrides), size);
}

PageFixture::~PageFixture()
{
    // The stub is declared before the mutex and the answers, so it would outlive them. It is
    // stopped here because its handlers read both.
    _harness.reset();
    stub.stop();
}

void PageFixture::answer(const std::string& method, const std::string& path, Json body, RouteGate* gate)
{
    {
        std::lock_guard lock(_mutex);
        _answers[{ method, path }] = Answer { std::move(body), gate };
    }
    stub.on(method, path, [this, method, path](const StubRequest&) {
        Answer answer;
        {
            std::lock_guard lock(_mutex);
            // Copied under the lock, so that waiting at a closed gate does not block answer(), and
            // a held request keeps the body it arrived to.
            answer = _answers[{ method, path }];
        }
        if (answer.gate) {
            answer.gate->pass();
        }
        return StubResponse::json(answer.body);
    });
}

void PageFixture::go(const QString& location, std::any extra)
{
    _harness->router().go(location, std::move(extra));
    _harness->settle();
}

void PageFixture::switchSession(std::optional<SessionSnapshot> session)
{
    // The service changes learner first, so requests set off by the controller's new state meet
    // the matching token.
    _service->switchTo(session.value_or(SessionSnapshot::empty()));
    auto& controller = container().notifier(sessionControllerProvider);
    controller.setState(AsyncValue<SessionSnapshot>::data(session.value_or(SessionSnapshot::empty())));
    _harness->settle();
}

OverlayHost* PageFixture::overlays()
{
    return _harness->app().overlays();
}

QString PageFixture::snackBar()
{
    return overlays()->currentSnackBarText();
}

SessionSnapshot otherSession()
{
    SessionSnapshot session = signedInSession();
    session.user->setId(8);
    session.user->username = QStringLiteral("another");
    return session;
}

} // namespace kestrine::test
