/*
 * Drives the application from the floating bubble through the gallery picker and the preview to
 * the saved log, and checks both what the learner sees and what is stored. Each case calls start
 * first, since the fixture has no application before that. Pages and results arrive later than the
 * click that causes them, so the cases wait for them, with signal spies set up before that click.
 * Counters on the camera, gallery and geolocation tell which device was asked.
 */
#include "quickcapture/shoot_screen_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/design_system/widgets/toggle_switch.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/tables/library_tables.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/library/notes_library_page.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/library/notes_phone_tab_bar.h"
#include "features/notes/presentation/library/notes_phone_view.h"
#include "features/quickcapture/domain/shoot_text.h"
#include "features/quickcapture/presentation/shoot_bubble_menu.h"
#include "features/quickcapture/presentation/shoot_log_cards.h"
#include "features/quickcapture/presentation/shoot_log_page.h"
#include "features/quickcapture/presentation/shoot_preview_page.h"
#include "features/quickcapture/presentation/shoot_preview_panel.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/overlay_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace kestrine;
using kestrine::test::await;
using kestrine::test::ShootScreenTest;
using kestrine::test::waitUntil;

namespace {

TEST_F(ShootScreenTest, TheBubbleSitsOverTheNotesTabOfThePhoneLayoutOnly)
{
    start(QSize(400, 800));
    ShootBubble* first = bubble();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // Centred, its default height clamped to keep the bottom of the tab's content clear (720 high,
    // above the shell's bottom bar), where an open note shows its tabs.
    EXPECT_EQ(first->geometry(), QRect(172, 600, 56, 56));
    // The drawn place is clamped, the stored one is not: 668 is stored while 600 is drawn, as 600
    // + 56 leaves 64 of the 720 pixels clear. Across, (400 - 56) / 2 gives 172.
    EXPECT_EQ(first->storedPosition(), QPointF(172, 668));

    harness->router().go("/vocab");
    harness->settle();
    EXPECT_EQ(bubble(), nullptr);
    harness->router().go("/notes");
    harness->settle();
    ASSERT_NE(bubble(), nullptr);

    harness->resize(QSize(1280, 720));
    EXPECT_EQ(bubble(), nullptr);
    harness->resize(QSize(400, 800));
    EXPECT_NE(bubble(), nullptr);
}

TEST_F(ShootScreenTest, ADraggedBubbleStaysInsideAndComesBackToItsDefaultAfterAnotherTab)
{
    start(QSize(400, 800));
    dragBubble(QPointF(-500, -1000));
    EXPECT_EQ(bubble()->pos(), QPoint(0, 0));
    // The drag is added to the stored place without a limit: 172 - 500 = -328 and 668 - 1000 =
    // -332.
    EXPECT_EQ(bubble()->storedPosition(), QPointF(-328, -332));
    // Still past the edge: the drawn place waits until the stored one is back inside.
    dragBubble(QPointF(200, 200));
    EXPECT_EQ(bubble()->pos(), QPoint(0, 0));
    dragBubble(QPointF(200, 200));
    // Two drags of 200 give -328 + 400 = 72 and -332 + 400 = 68. Both are inside, so the drawn and
    // the stored place agree again.
    EXPECT_EQ(bubble()->pos(), QPoint(72, 68));
    // Three drags and no picker: a press that moves this far must not count as a tap.
    EXPECT_EQ(gallery->opened, 0);

    harness->router().go("/profile");
    harness->settle();
    harness->router().go("/notes");
    harness->settle();
    ASSERT_NE(bubble(), nullptr);
    EXPECT_EQ(bubble()->pos(), QPoint(172, 600));
}

// With a note open, the phone layout shows the note's tabs ("批注", "生词", "好句", "附件") along the
// bottom of the notes tab: the bubble stays above them, where it is placed and wherever it is dragged.
TEST_F(ShootScreenTest, TheBubbleKeepsClearOfTheOpenNotesTabs)
{
    start(QSize(400, 800));
    const std::shared_ptr<AppDatabase> db = harness->container().read(appDatabaseProvider);
    const qint64 article = await(db->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
        { .title = std::optional<QString>(QStringLiteral("Open")),
            .fileName = std::optional<QString>(QStringLiteral("open.md")) })));
    auto* library = harness->app().findChild<NotesLibraryPage*>();
    ASSERT_NE(library, nullptr);
    NotesLibraryPageState* state = library->state();
    state->onSelectDoc(QStringLiteral("open"), article, QStringLiteral("Open"));
    state->update([&] { state->_mobileView = NotesLibraryPageState::MobileView::Reader; });
    auto* phone = harness->app().findChild<NotesPhoneView*>();
    ASSERT_NE(phone, nullptr);
    ASSERT_TRUE(waitUntil([&] { return phone->tabBar()->isVisible(); }));
    harness->settle();
    // Positions relative to different parents can't be compared, so both widgets are mapped to the
    // application window.
    const auto inWindow
        = [this](QWidget* widget) { return QRect(widget->mapTo(&harness->app(), QPoint(0, 0)), widget->size()); };
    const QRect tabs = inWindow(phone->tabBar());
    // An empty rectangle would let both overlap checks pass without showing anything.
    ASSERT_FALSE(tabs.isEmpty());
    ASSERT_NE(bubble(), nullptr);
    EXPECT_FALSE(inWindow(bubble()).intersects(tabs)) << inWindow(bubble()).bottom() << " " << tabs.top();
    dragBubble(QPointF(0, 500));
    EXPECT_FALSE(inWindow(bubble()).intersects(tabs)) << inWindow(bubble()).bottom() << " " << tabs.top();
}

TEST_F(ShootScreenTest, WithoutACameraATapOpensTheGalleryPicker)
{
    start();
    gallery->next = std::nullopt;
    // pickFinished comes after a cancelled pick too, which gives the test something to wait for
    // before it claims that no preview opened.
    QSignalSpy ended(bubble(), &ShootBubble::pickFinished);
    tapBubble();
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    // The camera is asked first, and its empty answer leads to the gallery. Both counters
    // therefore rise together and reach 2 after the next tap.
    EXPECT_EQ(camera->taken, 1);
    EXPECT_EQ(gallery->opened, 1);
    // Cancelled: nothing opens.
    EXPECT_EQ(preview(), nullptr);

    openPreview();
    // openPreview has an assertion of its own, but a fatal gtest failure leaves only the function
    // it is in, so the page is checked again before it is used.
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(camera->taken, 2);
    EXPECT_EQ(gallery->opened, 2);
    EXPECT_TRUE(preview()->isVisible());
}

TEST_F(ShootScreenTest, ABlankPlaceIsSavedAsNoPlaceAndTheCaptionNamesTheScene)
{
    start();
    openPreview();
    ASSERT_NE(preview(), nullptr);
    ShootPreviewPanel* panel = preview()->panel();
    EXPECT_FALSE(panel->placeField()->isVisible());
    click(panel->recordSwitch());
    ASSERT_TRUE(panel->placeField()->isVisible());
    EXPECT_EQ(panel->subtitle()->text(), "将在日志中记录地点");
    panel->placeField()->setText("   ");
    shoot("shoot-preview");

    click(panel->addTodayButton());
    // The page can exist before its record is loaded, so both are awaited; reading the record
    // earlier could dereference an empty optional.
    ASSERT_TRUE(waitUntil([&] { return logPage() != nullptr && logPage()->meta().has_value(); }));
    EXPECT_EQ(preview(), nullptr);
    const ShootNoteMeta meta = *logPage()->meta();
    ASSERT_EQ(meta.points.size(), 1u);
    EXPECT_EQ(meta.points[0].address, std::nullopt);
    // Without an address the caption names 记录现场 as the place. The time comes from the fake clock,
    // so the text can be matched exactly.
    EXPECT_EQ(meta.points[0].caption,
        std::optional<QString>("随手记录：" + shootHourMinute(clock->now()) + " 拍摄于 记录现场。"));
    EXPECT_EQ(harness->container().read(notesRefreshCounter), 1);

    // Back on the notes tab the badge tells that today's log exists.
    harness->router().pop();
    ASSERT_TRUE(waitUntil([&] { return bubble() && bubble()->showsBadge(); }));
}

TEST_F(ShootScreenTest, AFailedSaveKeepsThePreviewAndLetsTheLearnerTryAgain)
{
    start();
    const std::shared_ptr<AppDatabase> db = harness->container().read(appDatabaseProvider);
    // The trigger aborts each insert into articles, so the save fails in the database itself and
    // the error has to travel up to the snack bar.
    await(db->executeRaw(QStringLiteral("CREATE TRIGGER shoot_fail BEFORE INSERT ON articles "
                                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    openPreview();
    ASSERT_NE(preview(), nullptr);
    ShootPreviewPanel* panel = preview()->panel();
    click(panel->recordSwitch());
    panel->placeField()->setText("西湖");
    QSignalSpy failed(preview(), &ShootPreviewPage::saveFailed);
    click(panel->addTodayButton());
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    EXPECT_TRUE(snackBarText().startsWith("保存失败：")) << snackBarText().toStdString();
    EXPECT_TRUE(panel->addTodayButton()->isEnabled());
    EXPECT_EQ(panel->placeField()->text(), "西湖");
    EXPECT_EQ(harness->container().read(notesRefreshCounter), 0);

    await(db->executeRaw(QStringLiteral("DROP TRIGGER shoot_fail")));
    click(panel->addTodayButton());
    ASSERT_TRUE(waitUntil([&] { return logPage() != nullptr && logPage()->meta().has_value(); }));
    EXPECT_EQ(logPage()->meta()->points.at(0).address, std::optional<QString>("西湖"));
    // One row after two attempts: the failed one left no article behind.
    EXPECT_EQ(await(db->select<ArticlesTable>()).size(), 1u);
}

TEST_F(ShootScreenTest, TurningTheSwitchOffClearsThePlace)
{
    start();
    openPreview();
    ASSERT_NE(preview(), nullptr);
    ShootPreviewPanel* panel = preview()->panel();
    click(panel->recordSwitch());
    panel->placeField()->setText("西湖");
    EXPECT_EQ(panel->locateButton()->toolTip(), "重新获取当前位置");
    click(panel->recordSwitch());
    EXPECT_EQ(panel->subtitle()->text(), "不记录位置（隐私）");
    // Switching on again shows that the typed place is gone and not just hidden; the button's hint
    // also returns to the wording for an empty field.
    click(panel->recordSwitch());
    EXPECT_TRUE(panel->placeField()->text().isEmpty());
    EXPECT_EQ(panel->locateButton()->toolTip(), "获取当前地址");
    // Turning it on starts no lookup.
    EXPECT_EQ(geolocation->positions, 0);
}

TEST_F(ShootScreenTest, WithAutoLocationTheLookupStartsAtOnceAndFailsWithoutAGeocoder)
{
    start();
    // Set before the preview opens, since this is what makes the page start a lookup without a
    // click.
    harness->container()
        .notifier(shootSettingsProvider(kestrine::test::learnerKeyOf(harness->container())))
        .setAutoLocation(true);
    openPreview();
    ASSERT_NE(preview(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return geolocation->positions == 1 && !preview()->isLocating(); }));
    // Created after the first lookup has ended, so its count covers just the two started by the
    // button.
    QSignalSpy located(preview(), &ShootPreviewPage::locateFinished);
    EXPECT_TRUE(preview()->recordsLocation());
    EXPECT_EQ(geolocation->positions, 1);
    EXPECT_EQ(snackBarText(), "获取位置失败：此平台没有地址解析");
    EXPECT_TRUE(preview()->panel()->placeField()->text().isEmpty());
    // The position is kept for the page's life.
    click(preview()->panel()->locateButton());
    ASSERT_TRUE(waitUntil([&] { return located.count() == 1; }));
    EXPECT_EQ(geolocation->positions, 1);

    // A position already kept does not make up for a refusal: permission still decides the next
    // lookup. The old snack bars are cleared first, or the earlier message could be the one read.
    geolocation->permission = platform::LocationPermission::deniedForever;
    harness->app().overlays()->clearSnackBars();
    click(preview()->panel()->locateButton());
    ASSERT_TRUE(waitUntil([&] { return located.count() == 2; }));
    EXPECT_EQ(snackBarText(), "位置权限被永久拒绝，请到系统设置中开启");
}

TEST_F(ShootScreenTest, TheMenuOffersNoLogBeforeOneExists)
{
    start();
    ShootBubble* target = bubble();
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(28, 28));
    // Advancing the fake clock replaces really holding the button down. The menu opens while the
    // button is still pressed, and the release that follows must not be taken for a tap, which the
    // gallery count of 0 confirms.
    clock->advance(std::chrono::milliseconds(ShootBubble::kLongPressMs));
    harness->settle();
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(28, 28));
    harness->settle();
    auto* menu = qobject_cast<ShootBubbleMenu*>(harness->app().overlays()->topModalContent());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->logRow()->text(), "今日暂无日志");
    EXPECT_FALSE(menu->logRow()->isEnabled());
    EXPECT_EQ(gallery->opened, 0);
    shoot("shoot-menu");
    click(menu->galleryRow());
    EXPECT_EQ(harness->app().overlays()->modalCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return gallery->opened == 1; }));
    // The gallery row goes straight to the picker, while a tap on the bubble would have asked the
    // camera first.
    EXPECT_EQ(camera->taken, 0);
}

TEST_F(ShootScreenTest, ThePhoneLayoutWithTheBubble)
{
    start();
    const std::shared_ptr<ShootStore> store = await(harness->container().future(shootStoreProvider));
    await(store->captureImage(std::nullopt, "x", ShootMode::dailyMerge, clock->now(), ShootStyle::factual, "-1"));
    // The log was written through the store and not through the screens, so the provider's earlier
    // answer for today is dropped by hand to let the badge appear.
    harness->container().invalidateFamily(todayShootLogProvider.id());
    ASSERT_TRUE(waitUntil([&] { return bubble()->showsBadge(); }));
    // The badge adds 22 to the plain height of 56.
    EXPECT_EQ(bubble()->height(), 78);
    // At its default place the badge hides behind the tab bar; a little higher it shows.
    dragBubble(QPointF(0, -120));
    shoot("shoot-bubble");
}

} // namespace
