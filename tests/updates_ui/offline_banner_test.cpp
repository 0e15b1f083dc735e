/*
 * Checks that the offline strip follows the reported network state, stays hidden while that state
 * is unknown, and that nothing asks about the network during the splash. The smaller tests put an
 * OfflineBanner on a ProviderContainer of its own through BannerFixture, and the last two run the
 * whole application in an AppHarness. Both override connectivityProvider with a FakeConnectivity,
 * whose reports reach the tests as networkAvailableProvider and as the banner's visibility. Script
 * the fake before building, or leave it unset and call answer() later.
 */
#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/async/clock.h"
#include "core/async/completion.h"
#include "core/navigation/locations.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/offline_banner.h"
#include "shared/widgets/overlay_host.h"

#include "fake_platform.h"
#include "support/app_harness.h"
#include "support/test_environment.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestrine;
using platform::ConnectivityResult;

namespace {

struct BannerFixture {
    std::shared_ptr<test::FakeConnectivity> connectivity = std::make_shared<test::FakeConnectivity>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<OfflineBanner> banner;
    QLineEdit* page = new QLineEdit();

    // Kept apart from construction so a test can set current or fails before anything can ask for
    // them.
    void build()
    {
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride> { connectivityProvider.overrideWithValue(connectivity) });
        banner = std::make_unique<OfflineBanner>(*container, page);
        banner->resize(600, 400);
        banner->show();
    }
    ~BannerFixture()
    {
        // The banner was given the container by reference, so it goes first.
        banner.reset();
        container.reset();
    }
};

TEST(OfflineBanner, ShowsOnlyWhileTheListHoldsNone)
{
    struct Case {
        const char* name;
        QList<ConnectivityResult> results;
        bool shown;
    };
    // A single none in the list means offline, even beside wifi. An empty list counts as online.
    const std::vector<Case> cases {
        { "none", { ConnectivityResult::none }, true },
        { "wifi and none", { ConnectivityResult::wifi, ConnectivityResult::none }, true },
        { "ethernet", { ConnectivityResult::ethernet }, false },
        { "empty", {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BannerFixture fixture;
        fixture.connectivity->current = c.results;
        fixture.build();
        // A banner still loading is hidden as well, so without this wait the cases that expect no
        // banner would prove nothing.
        ASSERT_TRUE(test::waitUntil([&] { return fixture.container->read(networkAvailableProvider).hasValue(); }));
        EXPECT_EQ(fixture.banner->isBannerShown(), c.shown);
        EXPECT_EQ(fixture.container->read(networkAvailableProvider).value(), !c.shown);
        if (c.shown) {
            auto* text = fixture.banner->findChild<QLabel*>("offlineBannerText");
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), QStringLiteral("当前离线，本机资料可继续阅读和批注"));
            EXPECT_TRUE(text->isVisible());
        }
    }
}

TEST(OfflineBanner, StaysHiddenWhileLoadingAndAfterAnError)
{
    // With current unset, check() stays suspended and the provider keeps loading.
    BannerFixture loading;
    loading.build();
    test::waitUntil([] { return false; }, 30);
    EXPECT_TRUE(loading.container->read(networkAvailableProvider).isLoading());
    EXPECT_FALSE(loading.banner->isBannerShown());
    // The first answer arrives later.
    loading.connectivity->answer({ ConnectivityResult::none });
    ASSERT_TRUE(test::waitUntil([&] { return loading.banner->isBannerShown(); }));

    BannerFixture failing;
    failing.connectivity->fails = true;
    failing.build();
    ASSERT_TRUE(test::waitUntil([&] { return failing.container->read(networkAvailableProvider).hasError(); }));
    EXPECT_FALSE(failing.banner->isBannerShown());
}

TEST(OfflineBanner, FollowsChangesAndThePageKeepsItsState)
{
    BannerFixture fixture;
    fixture.connectivity->current = QList<ConnectivityResult> { ConnectivityResult::wifi };
    fixture.build();
    // Typed before the network changes, so the text would be lost if the banner rebuilt its page.
    fixture.page->setText(QStringLiteral("正在写的批注"));
    ASSERT_TRUE(test::waitUntil([&] { return fixture.container->read(networkAvailableProvider).hasValue(); }));
    EXPECT_FALSE(fixture.banner->isBannerShown());

    // No wait follows the signal: the banner has to update before change() returns.
    fixture.connectivity->change({ ConnectivityResult::none });
    EXPECT_TRUE(fixture.banner->isBannerShown());
    fixture.connectivity->change({ ConnectivityResult::mobile, ConnectivityResult::vpn });
    EXPECT_FALSE(fixture.banner->isBannerShown());
    EXPECT_EQ(fixture.banner->child(), fixture.page);
    EXPECT_EQ(fixture.page->text(), QStringLiteral("正在写的批注"));
}

// A session that settles when the test says.
class HeldSessionController final : public SessionController {
public:
    explicit HeldSessionController(Completion<SessionSnapshot> answer)
        : _answer(std::move(answer))
    {
    }
    // Stays suspended until the test completes the session, which holds the application on the
    // splash.
    QCoro::Task<SessionSnapshot> build() override { co_return co_await _answer; }

private:
    Completion<SessionSnapshot> _answer;
};

// Asking about the network loads the platform's network plug-in, and the update check goes out to
// the service: neither happens while the splash stands in for the first page.
TEST(OfflineBanner, NothingAsksTheNetworkBeforeTheFirstPagePastTheSplashIsPainted)
{
    auto connectivity = std::make_shared<test::FakeConnectivity>();
    // Offline from the start, so one early check would be enough to bring up the banner.
    connectivity->current = QList<ConnectivityResult> { ConnectivityResult::none };
    // Copied into the override and on into the controller. Completing this copy must release the
    // one that build() awaits.
    Completion<SessionSnapshot> session;
    test::AppHarness harness({ sessionControllerProvider.overrideWith(
                                   [session]() { return std::make_unique<HeldSessionController>(session); }),
        connectivityProvider.overrideWithValue(connectivity) });
    auto* banner = harness.app().findChild<OfflineBanner*>();
    ASSERT_NE(banner, nullptr);
    // Forces a paint of the splash itself, which must not count as the first page.
    harness.app().repaint();
    harness.settle();
    ASSERT_EQ(harness.router().location(), locations::splash());
    EXPECT_EQ(connectivity->checks, 0);
    EXPECT_EQ(harness.app().startupUpdateCheck()->attempts(), 0);
    EXPECT_FALSE(banner->isBannerShown());

    session.complete(SessionSnapshot::local());
    ASSERT_TRUE(test::waitUntil([&] { return banner->isBannerShown(); }));
    // The banner can only show after a check, so this proves there was exactly one.
    EXPECT_EQ(connectivity->checks, 1);
    EXPECT_TRUE(test::waitUntil([&] { return harness.app().startupUpdateCheck()->attempts() == 1; }));
}

TEST(OfflineBanner, StandsAboveAnOpenDialogOfTheRootView)
{
    auto connectivity = std::make_shared<test::FakeConnectivity>();
    connectivity->current = QList<ConnectivityResult> { ConnectivityResult::none };
    test::AppHarness harness(
        { test::fixedSession(test::signedInSession()), connectivityProvider.overrideWithValue(connectivity) },
        QSize(1000, 640));
    auto* banner = harness.app().findChild<OfflineBanner*>();
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return banner->isBannerShown(); }));

    OverlayHost* host = harness.app().overlays();
    std::vector<AlertAction> actions { AlertAction { QStringLiteral("知道了"), ButtonVariant::Text, true } };
    auto shown = showAlertDialog(
        *host, QStringLiteral("下载完成"), QStringLiteral("安装包已保存到：\n/tmp/x.zip"), std::move(actions));
    harness.settle();

    // The strip sits above the overlay host: the dialog's barrier starts below it.
    const QPoint stripBottom = banner->strip()->mapTo(&harness.app(), QPoint(0, banner->strip()->height()));
    const QPoint hostTop = host->mapTo(&harness.app(), QPoint(0, 0));
    EXPECT_GE(hostTop.y(), stripBottom.y());
    // A strip of no height would pass the position check above without covering anything.
    EXPECT_GT(banner->strip()->height(), 0);

    const QImage image = harness.app().grab().toImage();
    const QColor stripColour = image.pixelColor(4, banner->strip()->height() / 2);
    // The mask drops the alpha byte, so only red, green and blue are compared.
    EXPECT_EQ(stripColour.rgb() & 0xFFFFFF, QColor(0xD0E8D7).rgb() & 0xFFFFFF);
    const QString out = QDir::temp().filePath(QStringLiteral("kestrine_offline_banner_dialog.png"));
    // The picture is for looking at; no check depends on it, and the fixed name means each run
    // overwrites the last.
    image.save(out);
    // Closes the dialog so that the pending task can finish while the harness still exists.
    host->closeTop();
    test::await(std::move(shown));
}

} // namespace
