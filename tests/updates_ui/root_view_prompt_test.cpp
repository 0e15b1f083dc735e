/*
 * Tests how the app's root view shares one overlay between the start-up update check and the
 * login-expired prompt. Each test publishes a version code on a loopback stub, opens the view as
 * build 3, reports rejected sessions through the hook and then looks at which dialogs the overlay
 * host holds. The hook is read from the container, not from the view, so it can be triggered
 * before the view is shown and after it is destroyed. Retries follow the fake clock, which moves
 * when a test advances it, while waitUntil gives pending work time to finish.
 */
#include "app/app_router.h"
#include "app/login_expired_prompt.h"
#include "app/startup_update_check.h"
#include "app/vellumix_app.h"
#include "core/async/clock.h"
#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/identity/identity_providers.h"
#include "core/platform/platform_providers.h"
#include "core/providers/clock_provider.h"
#include "core/storage/preferences.h"
#include "core/storage/storage_providers.h"
#include "features/auth/auth_providers.h"
#include "features/updates/presentation/update_dialog.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/modal_layer.h"
#include "shared/widgets/overlay_host.h"

#include "support/app_harness.h"
#include "support/fake_auth_repository.h"
#include "support/fake_clock.h"
#include "support/in_memory_secure_storage.h"
#include "support/service_stub.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// Lies at the service's root and not under the "/api" base address that SetUp configures.
const std::string kPromptVersionPath = "/uploads/ver/version.json";

// The root view on a container whose service is a loopback stub and whose clock the test moves.
class RootViewPromptTest : public ::testing::Test {
protected:
    test::TemporaryStorage storage;
    test::ServiceStub service;
    // The container gets this same object, so advancing it here moves time for the code under
    // test.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Must outlive `app`, which is built on it; TearDown resets the two in that order.
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<VellumixApp> app;
    std::shared_ptr<test::FakeAuthRepository> repository = std::make_shared<test::FakeAuthRepository>();

    void SetUp() override
    {
        // The 3 after the plus sign is the installed build: publish(4) leads to an update dialog,
        // publish(3) counts as up to date.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0+3"));
        AppConfig config;
        config.apiBaseUrl = QUrl(service.origin() + QStringLiteral("/api"));
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride> {
            // A rejected token has already turned the session into the local learner's.
            test::fixedSession(SessionSnapshot::local()),
            authRepositoryProvider.overrideWithValue(repository),
            secureStorageProvider.overrideWithValue(std::make_shared<test::InMemorySecureStorage>()),
            appConfigProvider.overrideWithValue(config),
            clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(clock)),
            storage.override(),
            preferencesProvider.overrideWithValue(
                std::make_shared<Preferences>(storage.path(QStringLiteral("Support/prefs.ini")))),
        });
    }
    void TearDown() override
    {
        app.reset();
        container.reset();
        // The version belongs to the whole process, so it is cleared to keep it from reaching
        // later tests.
        QCoreApplication::setApplicationVersion(QString());
    }

    // Builds the root view; `beforeFirstFrame` runs after its creation and before it is shown.
    void open(const std::function<void()>& beforeFirstFrame = {})
    {
        app = std::make_unique<VellumixApp>(*container);
        app->resize(1000, 680);
        // The default argument is an empty function, which tests false here; calling it would
        // throw std::bad_function_call.
        if (beforeFirstFrame) {
            beforeFirstFrame();
        }
        app->show();
    }
    void publish(qint64 latest) { service.onJson("GET", kPromptVersionPath, Json { { "latestVersionCode", latest } }); }

    OverlayHost* host() const { return app->overlays(); }
    StartupUpdateCheck* check() const { return app->startupUpdateCheck(); }
    LoginExpiredPrompt* prompt() const { return app->loginPrompt(); }
    // The hook the shared HTTP client triggers when it sees a rejected session.
    std::shared_ptr<LoginPrompt> hook() const { return container->read(loginPromptProvider); }
    // The login-expired prompt on screen, or null.
    AlertDialog* promptDialog() const
    {
        // Looks at the topmost modal alone, so a prompt lying under another dialog gives null
        // here. promptCount() finds that one too.
        auto* dialog = qobject_cast<AlertDialog*>(host()->topModalContent());
        auto* title = dialog ? dialog->findChild<QLabel*>("alertTitle") : nullptr;
        return title && title->text() == LoginExpiredPrompt::kTitle ? dialog : nullptr;
    }
    int promptCount() const
    {
        int count = 0;
        // findChildren searches the whole tree below the host, so prompts stacked on each other
        // are counted one by one.
        for (AlertDialog* dialog : host()->findChildren<AlertDialog*>()) {
            auto* title = dialog->findChild<QLabel*>("alertTitle");
            count += title && title->text() == LoginExpiredPrompt::kTitle ? 1 : 0;
        }
        return count;
    }
    void idle()
    {
        // The condition never holds, so the wait runs its full length. That gives an unwanted
        // dialog or request the time to appear before a test asserts that there is none.
        test::waitUntil([] { return false; }, 40);
    }
};

// The rejection comes before the view is shown, so the prompt already holds the overlay when the
// check makes its first attempt. The check then retries once a second and finally gives up without
// having asked the service.
TEST_F(RootViewPromptTest, APromptOpenFromTheFirstFrameStopsTheCheckAfterElevenAttempts)
{
    publish(4);
    open([this] { hook()->trigger(); });
    ASSERT_TRUE(test::waitUntil([&] { return promptDialog() != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return check()->attempts() == 1; }));
    // Attempt 1 came without moving the clock, so the loop starts at 2. Waiting for each count
    // before the next step makes sure the following retry has been scheduled when the clock moves
    // again.
    for (int attempt = 2; attempt <= StartupUpdateCheck::kMaxAttempts; ++attempt) {
        clock->advance(std::chrono::milliseconds(1000));
        ASSERT_TRUE(test::waitUntil([&] { return check()->attempts() == attempt; })) << attempt;
    }
    // Five seconds would be enough for five more attempts at the same pace; the count has to stay
    // where it is.
    clock->advance(std::chrono::milliseconds(5000));
    idle();
    EXPECT_EQ(check()->attempts(), StartupUpdateCheck::kMaxAttempts);
    EXPECT_FALSE(check()->hasRun());
    EXPECT_TRUE(service.requestsTo(kPromptVersionPath).empty());
    EXPECT_EQ(promptCount(), 1);
}

TEST_F(RootViewPromptTest, RejectionsShowOnePromptAndTheLocalModeMutesItUntilASignIn)
{
    publish(3);
    open();
    // Lets the check finish first, so that any dialog seen later comes from the rejections.
    ASSERT_TRUE(test::waitUntil([&] { return check()->hasRun() && !check()->isRunning(); }));
    EXPECT_EQ(service.requestsTo(kPromptVersionPath).size(), 1u);
    EXPECT_EQ(host()->modalCount(), 0); // up to date: the start-up check says nothing

    // The triggers follow each other with no wait between them, so the second and third arrive
    // while the first is still being handled.
    for (int i = 0; i < 3; ++i) {
        hook()->trigger();
    }
    idle();
    ASSERT_NE(promptDialog(), nullptr);
    EXPECT_EQ(promptCount(), 1);
    EXPECT_EQ(host()->modalCount(), 1);
    AlertDialog* dialog = promptDialog();
    EXPECT_EQ(dialog->findChild<QLabel*>("alertMessage")->text(), QStringLiteral("登录状态已失效，是否前往登录？"));
    EXPECT_EQ(dialog->button(0)->text(), QStringLiteral("进入本地模式"));
    EXPECT_EQ(dialog->button(1)->text(), QStringLiteral("登录"));
    // A tap outside does not close it.
    QTest::mouseClick(ModalLayer::containing(host()->topModalContent()), Qt::LeftButton, {}, QPoint(3, 3));
    idle();
    // Comparing pointers shows that the same dialog stayed open, not that a new one took its
    // place.
    EXPECT_EQ(promptDialog(), dialog);

    // "登录" goes to the sign-in page in place of the current pages.
    QTest::mouseClick(dialog->button(1), Qt::LeftButton);
    // The prompt learns the choice on the event-loop turn after the dialog has gone.
    ASSERT_TRUE(test::waitUntil([&] { return host()->modalCount() == 0 && !prompt()->isShowing(); }));
    EXPECT_EQ(app->router().location(), QStringLiteral("/login"));

    // "进入本地模式" mutes every later rejection...
    hook()->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return promptDialog() != nullptr; }));
    QTest::mouseClick(promptDialog()->button(0), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return host()->modalCount() == 0 && !prompt()->isShowing(); }));
    EXPECT_TRUE(hook()->isMuted());
    hook()->trigger();
    hook()->trigger();
    idle();
    EXPECT_EQ(host()->modalCount(), 0);

    // ...until a sign-in through the session controller, after which the next rejection prompts.
    QCoro::Task<> login = container->notifier(sessionControllerProvider)
                              .login(QStringLiteral("a@b.c"), QStringLiteral("tok"), QStringLiteral("pw"));
    // Runs the sign-in to its end, since the mute is expected to be lifted by the time it has
    // completed.
    test::await(std::move(login));
    EXPECT_FALSE(hook()->isMuted());
    hook()->trigger();
    EXPECT_TRUE(test::waitUntil([&] { return promptDialog() != nullptr; }));
}

// Closing the prompt without choosing a button counts as no decision: the hook stays unmuted and
// the next rejection prompts again.
TEST_F(RootViewPromptTest, APromptClosedAnyOtherWayCanComeAgain)
{
    publish(3);
    open();
    ASSERT_TRUE(test::waitUntil([&] { return check()->hasRun() && !check()->isRunning(); }));
    hook()->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return promptDialog() != nullptr; }));
    host()->closeTop(); // as a back action would
    // Waits for the prompt's own state and not for the dialog to vanish, because that state is
    // cleared a little later. A trigger in between would meet a prompt that still counts as
    // showing.
    ASSERT_TRUE(test::waitUntil([&] { return !prompt()->isShowing(); }));
    EXPECT_FALSE(hook()->isMuted());
    hook()->trigger();
    EXPECT_TRUE(test::waitUntil([&] { return promptDialog() != nullptr; }));
}

// Version 4 against build 3 opens the update dialog, and the check stays running for as long as
// that dialog is open. A rejection in that time is kept and shown later, neither stacked on top
// nor lost.
TEST_F(RootViewPromptTest, ARejectionDuringTheStartUpDialogWaitsUntilItCloses)
{
    publish(4);
    open();
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<UpdateDialog*>(host()->topModalContent()) != nullptr; }));
    EXPECT_TRUE(check()->isRunning());
    hook()->trigger();
    clock->advance(std::chrono::milliseconds(3000));
    idle();
    EXPECT_EQ(promptCount(), 0);
    // isShowing() is already true while the prompt is still waiting for its turn, although no
    // dialog of it is on screen.
    EXPECT_TRUE(prompt()->isShowing());

    auto* update = qobject_cast<UpdateDialog*>(host()->topModalContent());
    QTest::mouseClick(update->laterButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !check()->isRunning(); }));
    EXPECT_EQ(promptCount(), 0);
    // The end of the check does not bring the prompt up by itself; it appears after another second
    // on the fake clock.
    clock->advance(std::chrono::milliseconds(1000));
    EXPECT_TRUE(test::waitUntil([&] { return promptDialog() != nullptr; }));
    EXPECT_EQ(host()->modalCount(), 1);
}

// The container and its hook outlive the view. Destroying the view has to take its handler out of
// the hook, or the trigger below would call into a destroyed object.
TEST_F(RootViewPromptTest, AfterTheRootViewIsGoneRejectionsDoNothing)
{
    publish(3);
    open();
    EXPECT_TRUE(hook()->hasHandler());
    app.reset();
    EXPECT_FALSE(hook()->hasHandler());
    hook()->trigger();
    idle();
}

} // namespace
