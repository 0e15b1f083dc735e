/*
 * Checks the level choice of a new account and the splash page, again inside the whole
 * application. The session given to the fixture decides which page comes up, so these tests look
 * it up at once without navigating. The level tests then click cards and the start button, and
 * read the outcome from the router, the snack bar and the levels the repository recorded.
 */
#include "auth_page_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/errors/app_failure.h"
#include "features/auth/presentation/pages/onboarding_level_page.h"
#include "features/auth/presentation/pages/splash_page.h"
#include "features/auth/presentation/widgets/brand_logo.h"
#include "features/auth/presentation/widgets/level_card.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

TEST(OnboardingPageTest, StoresTheChosenLevelAndLeavesByTheRedirect)
{
    struct Case {
        std::vector<int> taps;
        int stored;
    };
    // Without a tap the preselected level 3 is stored. With taps on 6 and then 1 the last one
    // wins, so 1 is stored.
    for (const Case& c : { Case { {}, 3 }, Case { { 6, 1 }, 1 } }) {
        AuthPageFixture f(QSize(1280, 720), signedInSession(false));
        ASSERT_EQ(f.harness->router().location(), QStringLiteral("/onboarding/level"));
        auto* page = f.page<OnboardingLevelPage>();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->levelCard(3)->isSelected());
        EXPECT_EQ(page->levelCard(1)->label(), QStringLiteral("L1"));
        EXPECT_EQ(page->levelCard(6)->description(), QStringLiteral("接近母语阅读能力"));
        for (int level : c.taps) {
            QTest::mouseClick(page->levelCard(level), Qt::LeftButton);
        }
        EXPECT_EQ(page->selectedLevel(), c.stored);
        QTest::mouseClick(page->startButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return f.harness->router().location() == QStringLiteral("/notes"); }));
        // Comparing with a vector of one element also proves that the level was stored exactly
        // once.
        EXPECT_EQ(f.repository->onboardingLevels, std::vector<int> { c.stored });
    }
}

TEST(OnboardingPageTest, AFailedStoreKeepsTheChoiceAndAllowsAnotherTry)
{
    AuthPageFixture f(QSize(1280, 720), signedInSession(false));
    auto* page = f.page<OnboardingLevelPage>();
    ASSERT_NE(page, nullptr);
    // Level 5 differs from the preselected 3, so the check after the failure can tell a kept
    // choice from a reset one.
    QTest::mouseClick(page->levelCard(5), Qt::LeftButton);
    f.repository->failure = std::make_exception_ptr(StateError(QStringLiteral("db")));
    QTest::mouseClick(page->startButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.snackBarText() == QStringLiteral("保存失败，请重试"); }));
    EXPECT_TRUE(page->startButton()->isEnabled());
    EXPECT_EQ(page->selectedLevel(), 5);
    EXPECT_EQ(f.harness->router().location(), QStringLiteral("/onboarding/level"));
}

TEST(SplashPageTest, ShowsTheLogoWhileTheSessionLoads)
{
    // A session of nullopt stands for one that is still loading, which keeps the splash page up.
    AuthPageFixture f(QSize(1280, 720), std::nullopt);
    auto* splash = f.page<SplashPage>();
    ASSERT_NE(splash, nullptr);
    auto* logo = splash->findChild<BrandLogo*>();
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->isLoaded());
}

} // namespace
