/*
 * Checks the size rules first as plain calls and then in a whole application run by the harness.
 * Mouse clicks on the bottom bar or the sidebar go in, and the results are read from the router's
 * location, the shell's widgets and a counter kept for each branch. The harness settles before
 * checks on widgets that a navigation may have replaced, while counters and locations are in
 * places read straight after the click.
 */
#include "app/app_router.h"
#include "app/app_shell.h"
#include "app/routing/router_view.h"
#include "app/shell/bottom_navigation_bar.h"
#include "app/shell/icon_sidebar.h"
#include "app/vellumix_app.h"
#include "core/design_system/tokens/app_breakpoints.h"
#include "core/navigation/navigation_providers.h"

#include "support/app_harness.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// qobject_cast gives null both when no shell is shown and when the widget is of another class, so
// the tests assert on the result before using it.
AppShell* shellOf(test::AppHarness& harness)
{
    return qobject_cast<AppShell*>(harness.app().routerView()->shellWidget());
}

TEST(AppBreakpoints, ClassifiesSizes)
{
    struct Case {
        QSizeF size;
        bool phone;
        bool tablet;
        bool desktop;
        bool readerColumns;
    };
    // The rows sit on both sides of each limit. Phone ends below 600, tablet runs from 600 to just
    // under 1200, and desktop starts at 1200. Reader columns need a width of at least 900 that
    // also exceeds the height: 1000 x 999 has them, 1000 x 1000 does not, and 899 x 100 is too
    // narrow.
    const std::vector<Case> cases {
        { { 599.9, 800 }, true, false, false, false },
        { { 600, 800 }, false, true, false, false },
        { { 1199.9, 800 }, false, true, false, true },
        { { 1200, 800 }, false, false, true, true },
        { { 1000, 1000 }, false, true, false, false },
        { { 1000, 999 }, false, true, false, true },
        { { 899, 100 }, false, true, false, false },
        { { 900, 100 }, false, true, false, true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppBreakpoints::isPhone(c.size), c.phone) << c.size.width();
        EXPECT_EQ(AppBreakpoints::isTablet(c.size), c.tablet) << c.size.width();
        EXPECT_EQ(AppBreakpoints::isDesktop(c.size), c.desktop) << c.size.width();
        EXPECT_EQ(AppBreakpoints::readerColumns(c.size), c.readerColumns) << c.size.width() << "x" << c.size.height();
    }
    // The shell knows one layout for tablet and desktop: 600 and 1200 both give the sidebar.
    EXPECT_EQ(AppShell::layoutFor({ 599.9, 800 }), AppShell::Layout::Phone);
    EXPECT_EQ(AppShell::layoutFor({ 600, 800 }), AppShell::Layout::Sidebar);
    EXPECT_EQ(AppShell::layoutFor({ 1200, 800 }), AppShell::Layout::Sidebar);
}

TEST(AppShellLayout, BottomBarBelowTheTabletWidthSidebarFromIt)
{
    test::AppHarness harness({ test::fixedSession(SessionSnapshot::local()) }, QSize(599, 800));
    AppShell* shell = shellOf(harness);
    ASSERT_NE(shell, nullptr);
    struct Case {
        QSize size;
        bool phone;
    };
    // One shell goes through all the sizes in turn. The last row returns to a phone width, so the
    // change back from sidebar to bottom bar is covered as well.
    for (const Case& c : std::vector<Case> {
             { { 599, 800 }, true }, { { 600, 800 }, false }, { { 1200, 720 }, false }, { { 400, 800 }, true } }) {
        harness.resize(c.size);
        EXPECT_EQ(shell->currentLayout() == AppShell::Layout::Phone, c.phone) << c.size.width();
        EXPECT_EQ(shell->bottomBar()->isVisible(), c.phone) << c.size.width();
        EXPECT_EQ(shell->sidebar()->isVisible(), !c.phone) << c.size.width();
        if (!c.phone) {
            EXPECT_EQ(shell->sidebar()->width(), 64);
        }
    }
}

TEST(AppShellLayout, TheCaptureBubbleShowsOnlyOverNotesOnNarrowWindows)
{
    test::AppHarness harness({ test::fixedSession(SessionSnapshot::local()) }, QSize(400, 800));
    AppShell* shell = shellOf(harness);
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(shell->shootBubble(), nullptr);
    EXPECT_TRUE(shell->shootBubble()->isVisible());

    QTest::mouseClick(shell->bottomBar()->item(1), Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(harness.router().location(), "/vocab");
    // Away from the notes the bubble is gone, not just hidden: the accessor gives null. Ask the
    // shell for it after each change instead of keeping the pointer.
    EXPECT_EQ(shell->shootBubble(), nullptr);

    QTest::mouseClick(shell->bottomBar()->item(0), Qt::LeftButton);
    harness.settle();
    ASSERT_NE(shell->shootBubble(), nullptr);
    EXPECT_TRUE(shell->shootBubble()->isVisible());
    // The location is still /notes here, so it is the width alone that removes the bubble.
    harness.resize(QSize(900, 800));
    EXPECT_EQ(shell->shootBubble(), nullptr);
}

TEST(AppShellTabs, ReselectingATabResetsItsBranchAndRaisesItsCounter)
{
    test::AppHarness harness({ test::fixedSession(SessionSnapshot::local()) });
    AppShell* shell = shellOf(harness);
    ASSERT_NE(shell, nullptr);
    // Reads the provider at each call, so every check sees the counter's present value.
    auto counter = [&](int branch) { return harness.container().read(doubleTapTabSignalProvider(branch)); };
    IconSidebar* sidebar = shell->sidebar();

    harness.router().go("/profile/settings");
    harness.settle();
    EXPECT_TRUE(sidebar->tile(4)->isChecked());
    EXPECT_FALSE(sidebar->tile(0)->isChecked());
    // Arriving by go() selects the tile but does not count as a tap on it.
    EXPECT_EQ(counter(4), 0);

    // The tile is already selected, so this click does two things: it takes the branch from
    // settings back to /profile and raises the counter from 0 to 1.
    QTest::mouseClick(sidebar->tile(4), Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(harness.router().location(), "/profile");
    EXPECT_EQ(counter(4), 1);
    // The branch is already at its first page, yet the counter rises again, so it tells of the tap
    // and not of a change of page.
    QTest::mouseClick(sidebar->tile(4), Qt::LeftButton);
    EXPECT_EQ(counter(4), 2);

    // Another tab: no counter moves, and the profile branch keeps its page.
    harness.router().go("/profile/settings");
    QTest::mouseClick(sidebar->tile(0), Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(harness.router().location(), "/notes");
    EXPECT_EQ(counter(0), 0);
    // Coming from another tab is a switch and no reselection: settings is still there and the
    // counter stays at 2.
    QTest::mouseClick(sidebar->tile(4), Qt::LeftButton);
    EXPECT_EQ(harness.router().location(), "/profile/settings");
    EXPECT_EQ(counter(4), 2);
    EXPECT_EQ(sidebar->tile(4)->toolTip(), QString::fromUtf8("我的"));
}

TEST(AppShellTabs, TheBottomBarSwitchesBranchesToo)
{
    test::AppHarness harness({ test::fixedSession(SessionSnapshot::local()) }, QSize(400, 800));
    AppShell* shell = shellOf(harness);
    ASSERT_NE(shell, nullptr);
    const QStringList labels { "全部笔记", "生词本", "社区", "素材中心", "我的" };
    const QStringList locations { "/notes", "/vocab", "/community", "/home", "/profile" };
    // The index serves as bar item, branch number and place in both lists, so their order has to
    // agree. In the first round notes is already the current tab and the click is a reselection.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shell->bottomBar()->item(i)->text(), labels[i]);
        QTest::mouseClick(shell->bottomBar()->item(i), Qt::LeftButton);
        harness.settle();
        EXPECT_EQ(harness.router().location(), locations[i]);
        EXPECT_EQ(shell->bottomBar()->currentIndex(), i);
        EXPECT_TRUE(shell->bottomBar()->item(i)->isChecked());
    }
    // The loop ended on the profile tab, so the first click switches to the community and the
    // second reselects it, which gives a count of 1. The loop's own click on this tab was a switch
    // and added nothing.
    QTest::mouseClick(shell->bottomBar()->item(2), Qt::LeftButton);
    QTest::mouseClick(shell->bottomBar()->item(2), Qt::LeftButton);
    EXPECT_EQ(harness.container().read(doubleTapTabSignalProvider(2)), 1);
}

} // namespace
