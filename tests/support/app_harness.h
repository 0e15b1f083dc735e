#pragma once

#include "core/network/http_client.h"
#include "core/providers/provider_container.h"
#include "core/session/account_guard.h"
#include "core/session/learner_key.h"
#include "features/auth/auth_providers.h"
#include "support/wait.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {
class AppRouter;
class VellumixApp;
} // namespace kestrine

namespace kestrine {

// What the product's code reads only through the account guard, opened to the tests: the ids of the
// users they make, and a session's learner of their own (the token stack's tests stand one in).
struct SessionKeyInTests {
    static SessionKey key() { return SessionKey(); }
};
struct SessionLearnerInTests {
    static ProviderOverride override(Learner learner) { return SessionLearner::provider.overrideWithValue(learner); }
};
// The key of whoever holds the test's session now, as a watcher would hand it to a screen.
struct LearnerKeyInTests {
    static LearnerKey of(ProviderContainer& container) { return LearnerKey(container.read(learnerGuardProvider)); }
};
// Work of the tests' own bound to whoever holds their session, as background work is.
struct BackgroundWorkInTests {
    static BackgroundWork work() { return BackgroundWork(); }
};
struct HttpClientInTests {
    static std::shared_ptr<HttpClient> forAccount(HttpClient& client, qint64 account)
    {
        return client.forAccount(account);
    }
};

} // namespace kestrine

namespace kestrine::test {

// The key to the data of whoever holds the session now (`LearnerKeyInTests`).
inline LearnerKey learnerKeyOf(ProviderContainer& container)
{
    return LearnerKeyInTests::of(container);
}

// The guard of whoever holds the test's session now (`AccountGuard::ofLearner`, as background work
// takes it), and the session's when it works with the service (`ofSession`).
inline AccountGuard learnerGuardOf(ProviderContainer& container)
{
    return AccountGuard::ofLearner(container, BackgroundWorkInTests::work());
}
inline std::optional<AccountGuard> sessionGuardOf(ProviderContainer& container)
{
    return AccountGuard::ofSession(container, BackgroundWorkInTests::work());
}

// The id of a user a test made or read back.
inline qint64 userIdOf(const UserSession& user)
{
    return user.id(SessionKeyInTests::key());
}

// A session controller that stands in for the account repository: it settles at once on the given
// snapshot, or stays loading for ever when given none.
class FixedSessionController final : public SessionController {
public:
    explicit FixedSessionController(std::optional<SessionSnapshot> snapshot)
        : _snapshot(std::move(snapshot))
    {
    }
    QCoro::Task<SessionSnapshot> build() override;

private:
    std::optional<SessionSnapshot> _snapshot;
};

// Whether some pixel of `area` in `picture` is close to `colour` (text is antialiased, so no pixel
// need match exactly).
bool areaHasColour(const QImage& picture, const QRect& area, const QColor& colour);

// Replaces the session controller with a FixedSessionController.
ProviderOverride fixedSession(std::optional<SessionSnapshot> snapshot);

// A signed-in member of the service (id 7), with onboarding done or not.
SessionSnapshot signedInSession(bool onboardingComplete = true);

// The root view on a fresh container, shown offscreen at a size, for screen tests.
class AppHarness final {
public:
    explicit AppHarness(std::vector<ProviderOverride> overrides, QSize size = QSize(1280, 720));
    ~AppHarness();

    ProviderContainer& container() { return *_container; }
    VellumixApp& app() { return *_app; }
    AppRouter& router();
    // Lets queued work run (deferred deletes, queued refreshes, resumed coroutines).
    void settle(int rounds = 3);
    void resize(QSize size);

private:
    std::unique_ptr<ProviderContainer> _container;
    std::unique_ptr<VellumixApp> _app;
};

} // namespace kestrine::test
