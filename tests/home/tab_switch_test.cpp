// The material centre's tab switch: the pages slide to a tapped tab, the tab bar's items change
// their look over 200 ms once the pages rest, and a sideways drag or flick moves between the tabs
// without opening the card it began on.
#include "home/home_fixture.h"

#include "app/app_router.h"
#include "features/home/presentation/material_card.h"
#include "features/home/presentation/material_center_tab.h"
#include "features/home/presentation/material_grid.h"
#include "features/home/presentation/material_list_view.h"
#include "features/home/presentation/material_tab_item.h"
#include "features/home/presentation/material_tab_pager.h"
#include "support/utf8.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QVariantAnimation>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Sends pointer events with chosen times, as a mouse or a touch screen would.
struct TabSwitchPointer {
    QWidget* target = nullptr;
    QPointF at;
    quint64 time = 1000;

    // The pointer's place on the screen: the widget under it may move with the pages.
    void send(QEvent::Type type, const QPointF& global, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        event.setTimestamp(time);
        QApplication::sendEvent(target, &event);
    }
    void press(QWidget* widget, const QPointF& local)
    {
        target = widget;
        at = widget->mapToGlobal(local);
        send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    }
    // Moves sideways in steps of `stepX` pixels, `stepMs` apart.
    void drag(double stepX, int steps, int stepMs)
    {
        for (int i = 0; i < steps; ++i) {
            at += QPointF(stepX, 0);
            time += quint64(stepMs);
            send(QEvent::MouseMove, at, Qt::LeftButton);
        }
    }
    void release()
    {
        time += 10;
        send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
};

class TabSwitchTest : public HomeTest {
protected:
    void openHome()
    {
        harness->router().go(s("/home"));
        harness->settle();
        ASSERT_TRUE(waitUntil([this] { return centre() != nullptr; }));
    }
    MaterialTabPager* pager() { return centre()->pager(); }
    void finishSlide()
    {
        if (pager()->slide()->state() == QAbstractAnimation::Running) {
            pager()->slide()->setCurrentTime(pager()->slide()->duration());
        }
    }
    void finishItems()
    {
        for (int i = 0; i < 2; ++i) {
            QVariantAnimation* change = centre()->tabButton(i)->change();
            if (change->state() == QAbstractAnimation::Running) {
                change->setCurrentTime(MaterialTabItem::kChangeMs);
            }
        }
    }
};

} // namespace

TEST_F(TabSwitchTest, ATappedTabSlidesThePagesAndTheItemsChangeOverTwoHundredMilliseconds)
{
    start();
    openHome();
    MaterialTabItem* publicItem = centre()->tabButton(0);
    MaterialTabItem* ownItem = centre()->tabButton(1);
    EXPECT_EQ(publicItem->selection(), 1.0);
    EXPECT_EQ(ownItem->selection(), 0.0);

    QTest::mouseClick(ownItem, Qt::LeftButton);
    // The pages move at once; the tab bar follows when they rest.
    EXPECT_EQ(centre()->currentTab(), 1);
    EXPECT_EQ(pager()->slide()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(pager()->slide()->duration(), MaterialTabPager::kSlideMs);
    EXPECT_TRUE(centre()->ownView()->isVisible());
    EXPECT_TRUE(publicItem->isSelected());

    pager()->slide()->setCurrentTime(pager()->slide()->duration() / 2);
    EXPECT_GT(pager()->position(), 0.0);
    EXPECT_LT(pager()->position(), 1.0);
    EXPECT_TRUE(centre()->publicView()->isVisible());
    EXPECT_LT(centre()->publicView()->x(), 0);

    finishSlide();
    EXPECT_EQ(pager()->settledIndex(), 1);
    EXPECT_EQ(centre()->ownView()->x(), 0);
    EXPECT_FALSE(centre()->publicView()->isVisible());
    EXPECT_TRUE(ownItem->isSelected());
    EXPECT_FALSE(publicItem->isSelected());
    QVariantAnimation* change = ownItem->change();
    EXPECT_EQ(change->duration(), 200);
    change->setCurrentTime(100);
    EXPECT_DOUBLE_EQ(ownItem->selection(), 0.5);
    finishItems();
    EXPECT_EQ(ownItem->selection(), 1.0);
    EXPECT_EQ(publicItem->selection(), 0.0);

    // The raised item is painted white on the track, the flat one leaves the track's ground.
    const QImage raised = ownItem->grab().toImage();
    const QImage flat = publicItem->grab().toImage();
    EXPECT_EQ(raised.pixel(8, raised.height() / 2), 0xFFFFFFFFu);
    EXPECT_NE(flat.pixel(8, flat.height() / 2), 0xFFFFFFFFu);
}

TEST_F(TabSwitchTest, ASidewaysDragOverACardSwitchesTabsWithoutOpeningIt)
{
    start(SessionSnapshot::local());
    for (int i = 0; i < 4; ++i) {
        insertMaterial(QStringLiteral("Own %1").arg(i), s("ARTICLE"), s("url"), s("remote_url"));
    }
    reply("GET", "/materials", Json::array());
    openHome();
    centre()->setCurrentTab(1);
    ASSERT_TRUE(waitUntil([this] { return centre()->ownView()->state() == s("grid"); }));
    harness->settle();
    QWidget* card = centre()->ownView()->grid()->cards().at(0);
    ASSERT_NE(card, nullptr);
    const QString location = harness->router().location();

    // A slow drag to the right, a third of the width: back to where it was.
    const double width = pager()->width();
    TabSwitchPointer pointer;
    ASSERT_EQ(pager()->position(), 1.0);
    pointer.press(card, QPointF(20, 20));
    pointer.drag(width / 30, 10, 300);
    EXPECT_TRUE(pager()->isDragging());
    EXPECT_NEAR(pager()->position(), 1 - (width / 3 - width / 30) / width, 0.01);
    pointer.release();
    EXPECT_EQ(pager()->currentIndex(), 1);
    finishSlide();
    EXPECT_EQ(pager()->position(), 1.0);
    EXPECT_EQ(harness->router().location(), location);

    // A quick flick to the right, a little over the slop: on to the public tab.
    pointer.press(card, QPointF(20, 20));
    pointer.drag(12, 4, 10);
    pointer.release();
    EXPECT_EQ(pager()->currentIndex(), 0);
    finishSlide();
    EXPECT_EQ(pager()->settledIndex(), 0);
    EXPECT_TRUE(centre()->tabButton(0)->isSelected());
    harness->settle();
    EXPECT_EQ(harness->router().location(), location);

    // A slow drag of more than half the width to the left: the own tab again.
    pointer.press(centre()->publicView(), QPointF(width - 20, 200));
    pointer.drag(-width / 20, 12, 400);
    pointer.release();
    EXPECT_EQ(pager()->currentIndex(), 1);
    finishSlide();
    EXPECT_EQ(pager()->settledIndex(), 1);

    // A press and release without moving still opens the card.
    pointer.press(card, QPointF(20, 20));
    pointer.release();
    harness->settle();
    EXPECT_NE(harness->router().location(), location);
}
