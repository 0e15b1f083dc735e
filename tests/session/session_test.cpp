// The session as the learner meets it: restore at start, sign-in, onboarding, expiry, against a
// temporary database and a loopback stub of the service.
#include "core/async/completion.h"
#include "core/config/config_providers.h"
#include "core/errors/app_failure.h"
#include "core/identity/identity_providers.h"
#include "core/network/network_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/tables/app_tables.h"
#include "core/platform/platform_providers.h"
#include "core/providers/clock_provider.h"
#include "core/storage/storage_providers.h"
#include "features/auth/auth_providers.h"
#include "features/auth/data/repositories/auth_repository_impl.h"
#include "network/network_fixture.h"
#include "support/app_harness.h"
#include "support/call_watch.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// The service's answer for success: code 200, with "data" left out altogether when there is
// nothing to send, so ok() gives {"code":200} and not a null field.
Json ok(Json data = Json())
{
    Json body = { { "code", 200 } };
    if (!data.is_null()) {
        body["data"] = std::move(data);
    }
    return body;
}

// Runs the session controller and the auth repository against the stubbed service. Derived
// fixtures put another container in place of the one made here, so the helpers read from
// `container` at each call and keep nothing of it.
class SessionTest : public NetworkTest {
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        // Both answers are in place before anything can send a request. A test that needs another
        // answer registers the same path again, and the later registration counts.
        stub.onJson("POST", "/api/auth/anonymous-token", ok({ { "token", "anon-token" } }));
        stub.onJson("POST", "/api/auth/bind-anonymous", ok());
        makeContainer(stub.origin() + QStringLiteral("/api"));
    }

    std::shared_ptr<AppDatabase> db() { return container->read(appDatabaseProvider); }
    // The static cast checks nothing: this may be called only where the provider holds an
    // AuthRepositoryImpl, so not from StuckRestoreTest, which puts a StuckRepository there.
    std::shared_ptr<AuthRepositoryImpl> repo()
    {
        return std::static_pointer_cast<AuthRepositoryImpl>(container->read(authRepositoryProvider));
    }
    // The first call builds the session. Tests call it before a sign-in so that the start has
    // already settled when the sign-in begins.
    SessionSnapshot session() { return await(container->future(sessionControllerProvider)); }
    // Writes the user's row straight into the database, as if the learner had used this device
    // before. `legacyKey` fills the table's own key column, which a sign-in leaves null.
    void storeUserRow(qint64 id, int level, bool onboarded, std::optional<QString> legacyKey = std::nullopt)
    {
        await(db()->insert(LocalUsersCompanion { .id = id,
            .username = QStringLiteral("user%1").arg(id),
            .englishLevel = qint64(level),
            .onboardingComplete = onboarded,
            .llmApiKey = legacyKey }));
    }
    // The row must exist, because the result is dereferenced unchecked. An empty answer therefore
    // means a null column, not a missing user.
    std::optional<QString> keyColumn(qint64 id)
    {
        return await(db()->selectFirst<LocalUsersTable>({ .where = LocalUsersTable::id == id }))->llmApiKey;
    }
    // The service reports onboarding as complete and sends an API key for whatever user signs in.
    // Tests rely on this to tell a value taken from the service from one kept on the device.
    void answerLogin(qint64 id, int serviceLevel = 2)
    {
        stub.onJson("POST", "/api/auth/login",
            ok({ { "token", "user-token" }, { "userId", id }, { "username", "amy" }, { "englishLevel", serviceLevel },
                { "onboardingComplete", true }, { "llmApiKey", "sk-secret" } }));
    }

    ServiceStub stub;
};

TEST_F(SessionTest, RestoresTheStoredUserWithoutAskingTheService)
{
    storeUserRow(5, 4, true);
    // The id saved with the token must be that of the stored row, and both must be written before
    // session() builds the controller, which restores from them.
    await(store()->save(QStringLiteral("user-token"), 5));
    const SessionSnapshot snapshot = session();
    ASSERT_TRUE(snapshot.isSignedIn());
    EXPECT_EQ(userIdOf(*snapshot.user), 5);
    EXPECT_EQ(snapshot.user->englishLevel, 4);
    // Not even an anonymous token is asked for: the stored token and the local row are enough.
    EXPECT_TRUE(stub.requests().empty());
}

TEST_F(SessionTest, WithoutAStoredSessionTheLocalLearnerStartsAndGetsAnAnonymousToken)
{
    const SessionSnapshot snapshot = session();
    ASSERT_TRUE(snapshot.user);
    const UserSession& user = *snapshot.user;
    // The local learner has the id -1, and the anonymous token is stored under that same id below.
    EXPECT_EQ(userIdOf(user), -1);
    EXPECT_EQ(user.username, QStringLiteral("本地学习者"));
    EXPECT_EQ(user.nickname, QStringLiteral("本地学习者"));
    EXPECT_EQ(user.englishLevel, 3);
    EXPECT_EQ(user.planLevel, QStringLiteral("FREE"));
    EXPECT_TRUE(user.onboardingComplete);
    EXPECT_TRUE(user.isLocal);
    // The token is fetched and stored in the background.
    EXPECT_TRUE(waitUntil([this] { return await(store()->readToken()) == QStringLiteral("anon-token"); }));
    EXPECT_EQ(await(store()->readUserId()), -1);
}

TEST_F(SessionTest, TheLocalLearnerStartsWhileTheAnonymousTokenIsStillOnItsWay)
{
    // The stub keeps the request unanswered until release(). If the start waited for the token,
    // the wait on the next line would run out.
    const auto tokenAnswer = stub.hold("POST", "/api/auth/anonymous-token");
    ASSERT_TRUE(waitUntil([this] { return container->read(sessionControllerProvider).hasValue(); }));
    const SessionSnapshot snapshot = container->read(sessionControllerProvider).value();
    ASSERT_TRUE(snapshot.user);
    EXPECT_TRUE(snapshot.user->isLocal);
    ASSERT_TRUE(waitUntil([this] { return stub.requestsTo("/api/auth/anonymous-token").size() == 1; }));
    // The request has reached the stub but has no answer yet, so nothing may have been stored.
    EXPECT_EQ(await(store()->readToken()), std::nullopt);

    tokenAnswer->release();
    EXPECT_TRUE(waitUntil([this] { return await(store()->readToken()) == QStringLiteral("anon-token"); }));
    EXPECT_EQ(await(store()->readUserId()), -1);
}

TEST_F(SessionTest, AStoredTokenWithoutItsUserRowIsCleared)
{
    await(store()->save(QStringLiteral("stale"), 9));
    // Asks the repository and not the controller: the controller would go on to start the local
    // learner and store an anonymous token, which would hide whether the stale one was cleared.
    EXPECT_EQ(await(repo()->restoreSession()), SessionSnapshot::empty());
    EXPECT_EQ(await(store()->readToken()), std::nullopt);
    EXPECT_EQ(await(store()->readUserId()), std::nullopt);
}

TEST_F(SessionTest, WithoutAStoredUserTheRestoreLeavesTheSecureStoreAlone)
{
    // A store that fails every call: the restore must not need it when no session was kept.
    secure->failing = true;
    // An empty result, not an exception, shows that the restore found out there was no user
    // without a call to the secure store.
    EXPECT_EQ(await(repo()->restoreSession()), SessionSnapshot::empty());
}

TEST_F(SessionTest, SignInKeepsTheLevelChosenOnThisDevice)
{
    // The device has level 5 for this user and the service will answer 2, so the level after the
    // sign-in tells which of them won.
    storeUserRow(5, 5, true);
    answerLogin(5, 2);
    session();
    await(container->notifier(sessionControllerProvider)
              .login(QStringLiteral("a@b.c"), QStringLiteral("cap"), QStringLiteral("pw")));
    const SessionSnapshot snapshot = container->read(sessionControllerProvider).value();
    EXPECT_EQ(snapshot.user->englishLevel, 5);
    EXPECT_TRUE(snapshot.user->onboardingComplete);
    EXPECT_EQ(await(store()->readToken()), QStringLiteral("user-token"));

    const auto login = stub.requestsTo("/api/auth/login").front().json();
    // login() takes three strings in the order email, captcha, password, so the compiler can't
    // catch a mix-up. The exact text does: "cap" must arrive as captchaToken and "pw" as password.
    EXPECT_EQ(login.dump(), R"({"email":"a@b.c","password":"pw","captchaToken":"cap"})");
}

TEST_F(SessionTest, AFirstSignInLeadsToTheLevelChoice)
{
    // No row is stored for user 6, which is what makes this a first sign-in on the device.
    answerLogin(6);
    session();
    await(container->notifier(sessionControllerProvider)
              .login(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("p")));
    // The service said onboarding was complete, but without a local row that doesn't count, and
    // the learner still has to choose a level.
    EXPECT_FALSE(container->read(sessionControllerProvider).value().user->onboardingComplete);

    // Onboarding changes only the local row; a level outside 1..6 is refused first.
    auto& controller = container->notifier(sessionControllerProvider);
    // The nearest values outside the range on either side: 0 lies just below 1, and 7 just above
    // 6.
    for (int bad : { 0, 7 }) {
        try {
            await(controller.completeOnboarding(bad));
            // Without this line a level accepted by mistake would pass the test, since no
            // exception would reach the catch.
            ADD_FAILURE() << bad;
        } catch (const ArgumentError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("请选择 L1～L6"));
        }
    }
    EXPECT_FALSE(container->read(sessionControllerProvider).value().user->onboardingComplete);
    await(controller.completeOnboarding(4));
    const auto user = *container->read(sessionControllerProvider).value().user;
    EXPECT_EQ(user.englishLevel, 4);
    EXPECT_TRUE(user.onboardingComplete);

    // A refresh takes the service's level but keeps the device's onboarding.
    stub.onJson("GET", "/api/auth/me", ok({ { "id", 6 }, { "username", "amy" }, { "englishLevel", 2 } }));
    await(controller.fetchMe());
    const auto refreshed = *container->read(sessionControllerProvider).value().user;
    // The level goes from the chosen 4 to the service's 2, unlike at sign-in, where the device's
    // level wins. The answer has no onboarding field, so the flag can only come from the device.
    EXPECT_EQ(refreshed.englishLevel, 2);
    EXPECT_TRUE(refreshed.onboardingComplete);
}

TEST_F(SessionTest, TheDeviceIsBoundOnceAndAFailedBindingIsRetried)
{
    session(); // creates the anonymous id
    // The failure is stated in the body's code. The sign-in below must still succeed, because an
    // exception from login() would end the test.
    stub.onJson("POST", "/api/auth/bind-anonymous", Json { { "code", 500 }, { "message", "busy" } });
    answerLogin(7);
    auto& controller = container->notifier(sessionControllerProvider);
    await(controller.login(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("p")));
    // Counted without a wait, so the test relies on login() having finished its attempt to bind
    // before it returns.
    EXPECT_EQ(stub.requestsTo("/api/auth/bind-anonymous").size(), 1u);

    stub.onJson("POST", "/api/auth/bind-anonymous", ok());
    await(controller.login(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("p")));
    EXPECT_EQ(stub.requestsTo("/api/auth/bind-anonymous").size(), 2u);
    answerLogin(8);
    await(controller.login(QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("p")));
    // Still two after another user, 8, signs in: once a binding has succeeded it stands for the
    // device, not for the account.
    EXPECT_EQ(stub.requestsTo("/api/auth/bind-anonymous").size(), 2u);
    const auto bound = stub.requestsTo("/api/auth/bind-anonymous").back().json();
    EXPECT_EQ(QString::fromStdString(bound["anonymousId"].get<std::string>()), await(repo()->getOrCreateAnonymousId()));
}

// The anonymous token is fetched in the background; when its answer comes after a sign-in, the
// signed-in session stays.
TEST_F(SessionTest, AnAnonymousTokenThatComesAfterASignInLeavesTheSignedInSession)
{
    answerLogin(5);
    const auto calls = std::make_shared<CallWatch>();
    // Added before the session is built, so that the background fetch is among the calls it
    // counts.
    container->read(dioProvider)->addInterceptor(calls);
    // Only the background fetch waits; the sign-in's own request for a token is answered.
    const auto tokenAnswer = stub.hold("POST", "/api/auth/anonymous-token", 1);
    ASSERT_TRUE(session().user->isLocal);
    // The hold is for a single request. The sign-in must not start before the background fetch has
    // taken it, or the sign-in's own token request could be the one held.
    ASSERT_TRUE(waitUntil([&] { return tokenAnswer->waiting() == 1; }));
    await(container->notifier(sessionControllerProvider)
              .login(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("p")));
    ASSERT_EQ(await(store()->readUserId()), 5);

    // Taken before the release. Read afterwards, it might already include the late call, and the
    // wait below would then never be met.
    const int endedBefore = calls->ended();
    tokenAnswer->release();
    // The late answer must have been handled in full before the store is checked. Otherwise the
    // checks could pass only because it had not arrived yet.
    ASSERT_TRUE(waitUntil([&] { return calls->ended() == endedBefore + 1 && calls->idle(); }));
    EXPECT_EQ(await(store()->readToken()), QStringLiteral("user-token"));
    EXPECT_EQ(await(store()->readUserId()), 5);
}

TEST_F(SessionTest, AFailedSignInLeavesTheStateAndEmptiesTheStore)
{
    answerLogin(5);
    session();
    await(container->notifier(sessionControllerProvider)
              .login(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("p")));
    // Makes sure there is a stored session to lose; without it the check after the failure would
    // prove nothing.
    ASSERT_EQ(await(store()->readUserId()), 5);

    stub.onJson("POST", "/api/auth/login", Json { { "code", 400 }, { "message", "密码错误" } });
    try {
        await(container->notifier(sessionControllerProvider)
                  .login(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("p")));
        ADD_FAILURE();
    } catch (const ValidationFailure& failure) {
        // The service's message reaches the caller unchanged, as a validation failure for code
        // 400.
        EXPECT_EQ(failure.message(), QStringLiteral("密码错误"));
    }
    // The state stays as it was, but the earlier session is gone from the store: the failed request
    // itself went out with a fresh anonymous token.
    EXPECT_EQ(userIdOf(*container->read(sessionControllerProvider).value().user), 5);
    EXPECT_EQ(await(store()->readUserId()), -1);
    // Two sign-in requests were sent, and the last is the refused one. It carries the anonymous
    // token, not the "user-token" of the session before it.
    EXPECT_EQ(stub.requestsTo("/api/auth/login").back().header("satoken").value_or(""), "anon-token");
}

TEST_F(SessionTest, TheApiKeyLivesOnlyInTheSecureStore)
{
    answerLogin(5);
    session();
    await(container->notifier(sessionControllerProvider)
              .login(QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("p")));
    // The sign-in answer contained a key, yet the user's row must not hold it; the next check
    // finds it in the secure store under user 5's own entry.
    EXPECT_EQ(keyColumn(5), std::nullopt);
    EXPECT_EQ(secure->values.value(Stores::llmApiKey.of(5).text()), QStringLiteral("sk-secret"));

    // A key an earlier version left in the table moves to the secure store on first read.
    storeUserRow(9, 3, true, QStringLiteral("sk-legacy"));
    // Replaces the stored session of user 5, so the restore below reads user 9's row and finds the
    // key still in the table.
    await(store()->save(QStringLiteral("t9"), 9));
    const SessionSnapshot restored = await(repo()->restoreSession());
    EXPECT_EQ(restored.user->llmApiKey, QStringLiteral("sk-legacy"));
    EXPECT_EQ(keyColumn(9), std::nullopt);
    EXPECT_EQ(secure->values.value(Stores::llmApiKey.of(9).text()), QStringLiteral("sk-legacy"));

    // A table key beside one already in the secure store (a restored older backup) leaves the table too.
    storeUserRow(10, 3, true, QStringLiteral("sk-old"));
    // The two keys differ on purpose: the secure store's "sk-current" must win, and "sk-old" must
    // be dropped from the table without overwriting it.
    secure->values.insert(Stores::llmApiKey.of(10).text(), QStringLiteral("sk-current"));
    await(store()->save(QStringLiteral("t10"), 10));
    EXPECT_EQ(await(repo()->restoreSession()).user->llmApiKey, QStringLiteral("sk-current"));
    EXPECT_EQ(keyColumn(10), std::nullopt);
}

TEST_F(SessionTest, TwoFirstCallersGetOneAnonymousId)
{
    // Both calls are started before either is awaited, so the second can begin before the first
    // has stored its id. Awaiting them in turn would not test this.
    auto first = repo()->getOrCreateAnonymousId();
    auto second = repo()->getOrCreateAnonymousId();
    const QString a = await(std::move(first));
    const QString b = await(std::move(second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 36);
    // Equal answers are not enough: a second id written and then ignored would show up here as
    // another row.
    EXPECT_EQ(await(db()->select<AppMetadataTable>()).size(), 1u);
}

// The running application's wiring, nothing of it replaced: the session interceptor asks
// anonymousIdSourceProvider for the device's id, and the auth repository answers.
class AnonymousIdWiringTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        AppConfig config;
        config.apiBaseUrl = QUrl(stub.origin() + QStringLiteral("/api"));
        // Takes the place of the container the base fixture made. Only the surroundings are
        // overridden (configuration, storage, clock, limits, host resolution); the id source and
        // the repository are left to their own providers.
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride> { appConfigProvider.overrideWithValue(config),
                secureStorageProvider.overrideWithValue(secure), preferencesProvider.overrideWithValue(preferences),
                clockProvider.overrideWithValue(clock), httpLimitsProvider.overrideWithValue(limits),
                hostResolutionSettingsProvider.overrideWithValue(resolution) });
    }
};

TEST_F(AnonymousIdWiringTest, TheTokenRequestCarriesTheDevicesOwnId)
{
    stub.onJson("GET", "/api/ping", ok());
    // An ordinary request is enough to set off the token fetch: session() is not called here, so
    // the session controller has no part in it.
    await(client()->get(QStringLiteral("/ping")));

    const auto tokenRequests = stub.requestsTo("/api/auth/anonymous-token");
    ASSERT_EQ(tokenRequests.size(), 1u);
    const Json body = tokenRequests.front().json();
    // Checked first because reading a string from a missing or differently typed field would throw
    // and hide the body that was sent.
    ASSERT_TRUE(body.contains("anonymousId") && body["anonymousId"].is_string()) << body.dump();
    const QString deviceId = await(repo()->getOrCreateAnonymousId());
    EXPECT_EQ(deviceId.size(), 36);
    EXPECT_EQ(QString::fromStdString(body["anonymousId"].get<std::string>()), deviceId);
    EXPECT_EQ(stub.requestsTo("/api/ping").front().header("satoken").value_or(""), "anon-token");
    // Compares pointers: the id source must be the repository object itself, not a second instance
    // that could create an id of its own.
    EXPECT_EQ(container->read(anonymousIdSourceProvider), std::dynamic_pointer_cast<AnonymousIdSource>(repo()));
}

// A repository whose restore never ends, to stand for a stuck start-up.
class StuckRepository final : public AuthRepository {
public:
    QCoro::Task<SessionSnapshot> restoreSession() override
    {
        // Copies of a Completion share one state, so this copy in the coroutine still wakes when
        // release() completes the member.
        Completion<> gate = released;
        co_await gate;
        // Read only after the gate opens, so a test may set `result` at any time before the
        // release. The repository must still be alive then.
        co_return result;
    }
    // Answers at once, so that falling back to the local learner is not held up by the stuck
    // restore.
    QCoro::Task<SessionSnapshot> restoreAnonymousSession() override { co_return SessionSnapshot::local(); }
    QCoro::Task<QString> getOrCreateAnonymousId() override { co_return QString(); }
    QCoro::Task<SessionSnapshot> login(QString, QString, QString) override { co_return SessionSnapshot::empty(); }
    QCoro::Task<> bindAnonymousDevice(AccountGuard) override { co_return; }
    QCoro::Task<> registerAccount(QString, QString, QString, QString) override { co_return; }
    QCoro::Task<SessionSnapshot> completeOnboarding(int) override { co_return SessionSnapshot::empty(); }
    QCoro::Task<SessionSnapshot> refreshSession(AccountGuard) override { co_return SessionSnapshot::empty(); }
    QCoro::Task<std::optional<SessionSnapshot>> updateProfile(AccountGuard, int, QString) override
    {
        co_return SessionSnapshot::empty();
    }
    QCoro::Task<std::optional<SessionSnapshot>> updateLlmSettings(
        AccountGuard, QString, QString, QString, QString, int, double) override
    {
        co_return SessionSnapshot::empty();
    }
    void release() { released.complete(); }

    Completion<> released;
    // What the late restore returns; StuckRestoreTest fills it with a signed-in user.
    SessionSnapshot result;
};

class StuckRestoreTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The late result must be easy to tell from the fallback. It starts as the local learner,
        // then gets id 5 and isLocal false; both are set because the tests look at either one.
        UserSession user = UserSession::localLearner();
        user.setId(5);
        user.isLocal = false;
        user.username = QStringLiteral("amy");
        stuck->result = SessionSnapshot::of(user);
        AppConfig config;
        config.apiBaseUrl = QUrl(stub.origin() + QStringLiteral("/api"));
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride> { appConfigProvider.overrideWithValue(config),
                secureStorageProvider.overrideWithValue(secure), preferencesProvider.overrideWithValue(preferences),
                clockProvider.overrideWithValue(clock), hostResolutionSettingsProvider.overrideWithValue(resolution),
                storage.override(), authRepositoryProvider.overrideWithValue(stuck) });
    }
    // Created with the fixture object, so it already exists when SetUp fills its result and hands
    // it to the container.
    std::shared_ptr<StuckRepository> stuck = std::make_shared<StuckRepository>();
};

TEST_F(StuckRestoreTest, AfterTwelveSecondsTheLocalLearnerShowsAndTheLateResultIsDropped)
{
    // The stored session whose survival is checked at the end; it must be there before the
    // controller is built.
    await(store()->save(QStringLiteral("user-token"), 5));
    // Listening builds the controller, and with it starts the restore and its time limit. It must
    // come before the clock moves, as the twelve seconds count from here.
    auto subscription = container->listen(sessionControllerProvider, [](const auto&, const auto&) {});
    EXPECT_TRUE(container->read(sessionControllerProvider).isLoading());
    // One millisecond short of the limit: 11,999 is still loading, and the single one added below
    // makes 12,000.
    clock->advance(std::chrono::milliseconds(11'999));
    EXPECT_TRUE(container->read(sessionControllerProvider).isLoading());
    clock->advance(std::chrono::milliseconds(1));
    // Moving the clock only makes the limit due; the work queued by it runs when events are
    // processed.
    QCoreApplication::processEvents();
    ASSERT_TRUE(container->read(sessionControllerProvider).isData());
    EXPECT_TRUE(container->read(sessionControllerProvider).value().user->isLocal);
    // A keyring still waiting for its password must not sign the learner out for good: the stored
    // session stays for the next start.
    EXPECT_EQ(await(store()->readToken()), QStringLiteral("user-token"));
    EXPECT_EQ(await(store()->readUserId()), 5);

    stuck->release();
    QCoreApplication::processEvents();
    // The restore has now delivered user 5, but the local learner was already shown and must not
    // be replaced under the learner's hands.
    EXPECT_TRUE(container->read(sessionControllerProvider).value().user->isLocal);
    EXPECT_EQ(await(store()->readToken()), QStringLiteral("user-token"));
}

TEST_F(StuckRestoreTest, AStalledSecureStoreDoesNotHoldTheLimitBack)
{
    auto subscription = container->listen(sessionControllerProvider, [](const auto&, const auto&) {});
    // Stalled calls stay unanswered, unlike failing ones, which come back with an error. The
    // fallback must therefore not wait for any call to the store.
    secure->stalled = true;
    clock->advance(std::chrono::milliseconds(12'000));
    QCoreApplication::processEvents();
    ASSERT_TRUE(container->read(sessionControllerProvider).isData());
    EXPECT_TRUE(container->read(sessionControllerProvider).value().user->isLocal);
    // Both late answers are let through, the store's first and then the restore's, and neither may
    // change the learner shown.
    secure->release();
    stuck->release();
    QCoreApplication::processEvents();
    EXPECT_TRUE(container->read(sessionControllerProvider).value().user->isLocal);
}

TEST_F(StuckRestoreTest, AnExpiryDuringTheRestoreWins)
{
    auto subscription = container->listen(sessionControllerProvider, [](const auto&, const auto&) {});
    container->read(sessionExpiredProvider)->raise();
    // Checked with no event processing and no clock step in between: the expiry takes effect at
    // once, while the restore is still waiting.
    EXPECT_TRUE(container->read(sessionControllerProvider).value().user->isLocal);
    stuck->release();
    QCoreApplication::processEvents();
    EXPECT_TRUE(container->read(sessionControllerProvider).value().user->isLocal);
}

TEST_F(StuckRestoreTest, AnExpiryAfterTheRestoreFallsBackToTheLocalLearner)
{
    auto subscription = container->listen(sessionControllerProvider, [](const auto&, const auto&) {});
    // The clock has not moved, so the restore ends within its limit and its user 5 is accepted,
    // unlike in the tests above.
    stuck->release();
    QCoreApplication::processEvents();
    EXPECT_EQ(userIdOf(*container->read(sessionControllerProvider).value().user), 5);
    container->read(sessionExpiredProvider)->raise();
    EXPECT_TRUE(container->read(sessionControllerProvider).value().user->isLocal);
    // A second expiry finds the local learner already in place and must leave it there.
    container->read(sessionExpiredProvider)->raise();
    EXPECT_TRUE(container->read(sessionControllerProvider).value().user->isLocal);
}

} // namespace
} // namespace kestrine::test
