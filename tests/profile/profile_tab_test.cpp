// The profile tab: the learner's card from the session and the menu's routes, offscreen.
#include "profile_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/identity/identity_providers.h"
#include "core/identity/session_expired.h"
#include "features/auth/auth_providers.h"
#include "features/profile/presentation/profile_menu_item.h"
#include "features/profile/presentation/profile_tab_page.h"
#include "features/profile/presentation/profile_user_card.h"
#include "features/settings/presentation/profile_settings_section.h"
#include "features/settings/presentation/settings_page.h"
#include "features/updates/update_providers.h"
#include "shared/images/network_image_view.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

UserSession memberNamed(std::optional<QString> nickname, QString username, std::optional<QString> email)
{
    UserSession user;
    user.setId(7);
    user.username = std::move(username);
    user.nickname = std::move(nickname);
    user.email = std::move(email);
    user.onboardingComplete = true;
    return user;
}

// The application on a session that the test sets, with the stub as the service.
struct ProfileTabHarness {
    explicit ProfileTabHarness(std::optional<SessionSnapshot> session)
    {
        AppConfig config;
        config.apiBaseUrl = QUrl(stub.origin() + QStringLiteral("/api"));
        // The start-up update check finds nothing newer.
        stub.onJson("GET", "/uploads/ver/version.json", Json::object());
        UpdateCheckRunner runner = [this](PageContext, UpdateCheckOptions options) -> QCoro::Task<> {
            checks.push_back(options);
            co_return;
        };
        harness = std::make_unique<AppHarness>(std::vector<ProviderOverride> {
            fixedSession(std::move(session)),
            appConfigProvider.overrideWithValue(config),
            updateCheckRunnerProvider.overrideWithValue(runner),
        });
        harness->router().go(QStringLiteral("/profile"));
        harness->settle();
        page = harness->app().findChild<ProfilePage*>();
    }
    void setSession(SessionSnapshot snapshot)
    {
        harness->container().notifier(sessionControllerProvider).setState(AsyncValue<SessionSnapshot>::data(snapshot));
        harness->settle();
    }
    ProfileUserCard* card() const { return page->userCard(); }

    ServiceStub stub;
    std::vector<UpdateCheckOptions> checks;
    std::unique_ptr<AppHarness> harness;
    ProfilePage* page = nullptr;
};

TEST(ProfileTabTest, TheCardShowsTheLocalLearnerUntilSomeoneIsSignedIn)
{
    struct Case {
        const char* name;
        std::optional<SessionSnapshot> session;
    };
    for (const Case& c : std::vector<Case> { { "loading", std::nullopt }, { "local learner", SessionSnapshot::local() },
             { "nobody", SessionSnapshot::empty() } }) {
        ProfileTabHarness t(c.session);
        // The router shows the splash or the sign-in page for some of these; the tab itself is
        // built on the same container.
        ProfilePage page(PageContext { &t.harness->container(), &t.harness->router(), nullptr });
        EXPECT_EQ(page.userCard()->nameLabel()->text(), QStringLiteral("本地学习者")) << c.name;
        EXPECT_TRUE(page.userCard()->loginButton()->isVisibleTo(&page)) << c.name;
        EXPECT_FALSE(page.userCard()->emailLabel()->isVisibleTo(&page)) << c.name;
    }
}

TEST(ProfileTabTest, ASignedInUserIsNamedByNicknameThenUserName)
{
    struct Case {
        std::optional<QString> nickname;
        QString username;
        std::optional<QString> email;
        QString shown;
    };
    ProfileTabHarness t(SessionSnapshot::local());
    for (const Case& c :
        std::vector<Case> {
            { QStringLiteral("小明"), QStringLiteral("ming"), QStringLiteral("m@example.com"), QStringLiteral("小明") },
            { std::nullopt, QStringLiteral("ming"), std::nullopt, QStringLiteral("ming") },
            { std::nullopt, QString(), std::nullopt, QStringLiteral("用户") },
            { QString(), QStringLiteral("ming"), std::nullopt, QString() },
        }) {
        t.setSession(SessionSnapshot::of(memberNamed(c.nickname, c.username, c.email)));
        EXPECT_EQ(t.card()->nameLabel()->text(), c.shown);
        EXPECT_FALSE(t.card()->loginButton()->isVisibleTo(t.page));
        EXPECT_EQ(t.card()->emailLabel()->isVisibleTo(t.page), c.email.has_value());
        if (c.email) {
            EXPECT_EQ(t.card()->emailLabel()->text(), *c.email);
        }
    }
}

TEST(ProfileTabTest, AvatarPathsResolveAgainstTheServiceOrigin)
{
    ProfileTabHarness t(SessionSnapshot::local());
    const QByteArray png = pngPicture(Qt::blue);
    t.stub.on("GET", "/uploads/a.png",
        [png](const StubRequest&) { return StubResponse::text(png.toStdString(), "image/png"); });

    UserSession user = memberNamed(QStringLiteral("小明"), QStringLiteral("ming"), std::nullopt);
    user.avatar = QStringLiteral("/uploads/a.png");
    t.setSession(SessionSnapshot::of(user));
    NetworkImageView* avatar = t.card()->avatar();
    EXPECT_EQ(avatar->source(), t.stub.origin() + QStringLiteral("/uploads/a.png"));
    ASSERT_TRUE(waitUntil([avatar] { return avatar->hasImage(); }));
    const auto fetched = t.stub.requestsTo("/uploads/a.png");
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_FALSE(fetched[0].header("satoken")) << "pictures go without the session token";

    // An address of its own is used as it is (here another path of the same machine).
    const QString absolute = t.stub.origin(QStringLiteral("localhost")) + QStringLiteral("/uploads/a.png");
    user.avatar = absolute;
    t.setSession(SessionSnapshot::of(user));
    EXPECT_EQ(avatar->source(), absolute);
    ASSERT_TRUE(waitUntil([&t] { return t.stub.requestsTo("/uploads/a.png").size() == 2; }));

    user.avatar = QString();
    t.setSession(SessionSnapshot::of(user));
    EXPECT_FALSE(avatar->hasImage());
    EXPECT_TRUE(avatar->source().isEmpty());
}

TEST(ProfileTabTest, TheMenuLeadsToItsRoutesAndChecksForUpdatesByHand)
{
    ProfileTabHarness t(SessionSnapshot::local());
    const auto& items = t.page->menuItems();
    ASSERT_EQ(items.size(), 4u);
    const QStringList titles { QStringLiteral("个人设置"), QStringLiteral("权益升级"), QStringLiteral("同步中心"),
        QStringLiteral("检查更新") };
    const QStringList locations { QStringLiteral("/profile/settings"), QStringLiteral("/profile/member"),
        QStringLiteral("/profile/sync") };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[size_t(i)]->title(), titles[i]);
    }
    EXPECT_EQ(items[0]->subtitle(), QStringLiteral("修改资料、英语等级、LLM配置"));
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(items[size_t(i)], Qt::LeftButton);
        t.harness->settle();
        EXPECT_EQ(t.harness->router().location(), locations[i]);
        t.harness->router().pop();
        t.harness->settle();
        EXPECT_EQ(t.harness->router().location(), QStringLiteral("/profile"));
    }
    QTest::mouseClick(items[3], Qt::LeftButton);
    t.harness->settle();
    ASSERT_EQ(t.checks.size(), 1u);
    EXPECT_TRUE(t.checks[0].manual);
    EXPECT_FALSE(t.checks[0].ignoredCode) << "a version put off at start-up is offered again";

    QTest::mouseClick(t.card()->loginButton(), Qt::LeftButton);
    t.harness->settle();
    EXPECT_EQ(t.harness->router().location(), QStringLiteral("/login"));
    EXPECT_TRUE(t.harness->router().canPop()) << "the sign-in page is pushed";
}

TEST(ProfileTabTest, AfterASaveOnTheSettingsPageTheTabShowsTheNewName)
{
    ProfileFixture f;
    ProfilePage* tab = f.openProfile();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->userCard()->nameLabel()->text(), QStringLiteral("小明"));
    EXPECT_EQ(tab->userCard()->avatar()->source(), f.stub.origin() + QStringLiteral("/uploads/avatar/7.png"));
    QTest::mouseClick(tab->menuItems()[0], Qt::LeftButton);
    f.settle();
    auto* settings = f.harness->app().findChild<SettingsPage*>();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitUntil([settings] { return settings->hasLoaded(); }));
    typeInto(settings->profileSection()->nicknameField(), QStringLiteral("改过的名字"));
    ASSERT_TRUE(f.clickAndWait(settings, settings->profileSection()->saveButton()));
    f.harness->router().pop();
    f.settle();
    EXPECT_EQ(f.location(), QStringLiteral("/profile"));
    EXPECT_EQ(tab->userCard()->nameLabel()->text(), QStringLiteral("改过的名字"));
    EXPECT_EQ(tab->userCard()->emailLabel()->text(), QStringLiteral("member@example.com"));

    // A session that expires turns the card into the local learner's.
    f.harness->container().read(sessionExpiredProvider)->raise();
    f.settle();
    EXPECT_EQ(tab->userCard()->nameLabel()->text(), QStringLiteral("本地学习者"));
    EXPECT_TRUE(tab->userCard()->loginButton()->isVisibleTo(tab));
}

} // namespace
} // namespace kestrine::test
