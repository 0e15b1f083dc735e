/*
 * Opens the log page inside the running app and checks what it draws for different meta records.
 * Each test first prepares a note through the store, by captures or by writing the record
 * directly, then pushes the page and waits for its load before looking up cards and labels. The
 * record decides the view: none leaves the spinner, one without points gives the empty text, and
 * otherwise each point gets a card, with a location card when some point has a place.
 */
#include "quickcapture/shoot_screen_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "features/quickcapture/domain/shoot_text.h"
#include "features/quickcapture/presentation/shoot_log_cards.h"
#include "features/quickcapture/presentation/shoot_log_page.h"
#include "shared/widgets/busy_spinner.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>

using namespace kestrine;
using kestrine::test::await;
using kestrine::test::ShootScreenTest;
using kestrine::test::waitUntil;

namespace {

class ShootLogPageTest : public ShootScreenTest {
protected:
    QByteArray jpeg(QColor color) const
    {
        QFile file(writePhoto(QStringLiteral("p.jpg"), color));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    // All captures fall on the same day in merge mode, so repeated calls add points to one note
    // and return its id.
    QString captureAt(const QTime& time, std::optional<QString> place, ShootStyle style = ShootStyle::factual)
    {
        const std::shared_ptr<ShootStore> store = await(harness->container().future(shootStoreProvider));
        const QDateTime when(QDate(2026, 3, 5), time);
        return await(store->captureImage(place, jpeg(Qt::darkCyan), ShootMode::dailyMerge, when, style, "-1")).docId;
    }
    ShootLogPage* open(const QString& docId)
    {
        // The id is captured by value, so the builder does not depend on the caller's string
        // staying alive.
        harness->router().pushView([docId](const PageContext& c) { return new ShootLogPage(c, docId); });
        harness->settle();
        // This waits for a record, so it suits only notes that have one. It is an EXPECT because a
        // gtest ASSERT cannot be used in a function that returns a value; callers check the
        // pointer instead.
        EXPECT_TRUE(waitUntil([&] { return logPage() && logPage()->meta().has_value(); }));
        return logPage();
    }
    QStringList texts(QWidget* root) const
    {
        QStringList out;
        for (QLabel* label : root->findChildren<QLabel*>()) {
            // Labels without text are left out, so the list holds only what can be read on the
            // page.
            if (!label->text().isEmpty()) {
                out << label->text();
            }
        }
        return out;
    }
};

TEST_F(ShootLogPageTest, WithoutAddressesThereIsNoLocationCard)
{
    start();
    const QString d = captureAt(QTime(8, 5), std::nullopt);
    ShootLogPage* page = open(d);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<ShootLocationCard*>(), nullptr);
    const auto cards = page->findChildren<ShootShotCard*>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_TRUE(cards[0]->showsPhoto());
    EXPECT_TRUE(texts(cards[0]).contains("08:05"));
    // With no place given, the caption falls back to a general wording for it, and this alone does
    // not bring up a location card.
    EXPECT_TRUE(texts(cards[0]).contains("随手记录：08:05 拍摄于 记录现场。"));
}

TEST_F(ShootLogPageTest, WithAddressesTheCardListsOnlyThePointsWithAPlace)
{
    start();
    const QString d = captureAt(QTime(8, 5), std::nullopt);
    captureAt(QTime(12, 30), QStringLiteral("西湖断桥边的长椅"), ShootStyle::study);
    captureAt(QTime(18, 2), QStringLiteral("Library"), ShootStyle::english);
    // A point without caption, as a meta file written elsewhere may have.
    const std::shared_ptr<ShootStore> store = await(harness->container().future(shootStoreProvider));
    ShootNoteMeta meta = *await(store->readMeta(d));
    // The added point names a photo that was never stored and has neither place nor caption, so
    // one card covers all three gaps.
    meta.points.push_back(
        ShootPoint { "missing.jpg", std::nullopt, std::nullopt, QDateTime(QDate(2026, 3, 5), QTime(21, 0)) });
    await(store->writeMeta(meta));

    ShootLogPage* page = open(d);
    ASSERT_NE(page, nullptr);
    auto* card = page->findChild<ShootLocationCard*>();
    ASSERT_NE(card, nullptr);
    const QStringList lines = texts(card);
    EXPECT_TRUE(lines.contains("位置轨迹"));
    // The list is searched for whole labels, so the two trailing spaces are part of the match.
    // Without them the check below that 08:05 is absent would pass whatever the card showed.
    EXPECT_TRUE(lines.contains("12:30  "));
    EXPECT_TRUE(lines.contains("18:02  "));
    EXPECT_FALSE(lines.contains("08:05  "));
    const auto cards = page->findChildren<ShootShotCard*>();
    // Three captures and the added point make four cards in the record's order: 08:05, 12:30,
    // 18:02 and 21:00.
    ASSERT_EQ(cards.size(), 4);
    EXPECT_TRUE(texts(cards[1]).contains("12:30 · 西湖断桥边的长椅"));
    EXPECT_FALSE(cards[3]->showsPhoto());
    EXPECT_TRUE(texts(cards[3]).contains("[等待AI描述，可进入笔记编辑]"));
    EXPECT_TRUE(texts(cards[3]).contains("21:00"));
    shoot("shoot-log");

    // A photo removed meanwhile keeps showing after a reload: what was read stays.
    QFile::remove(store->files().attachmentPath(d, meta.points[0].imgId));
    await(page->load());
    // The cards are looked up again because the reload may have replaced the widgets found
    // earlier.
    EXPECT_TRUE(page->findChildren<ShootShotCard*>()[0]->showsPhoto());
}

TEST_F(ShootLogPageTest, ARecordWithoutPointsShowsTheEmptyText)
{
    start();
    const std::shared_ptr<ShootStore> store = await(harness->container().future(shootStoreProvider));
    const QString d = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    // Only the record is written, with no capture and no photo, which is enough for the page to
    // load.
    await(store->writeMeta(ShootNoteMeta { d, ShootMode::dailyMerge, {} }));
    ShootLogPage* page = open(d);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<ShootLocationCard*>(), nullptr);
    EXPECT_TRUE(texts(page).contains("今天还没有随手拍。\n点右下角相机泡泡开始记录。"));
}

TEST_F(ShootLogPageTest, ANoteWithoutAMetaRecordKeepsItsProgressIndicator)
{
    start();
    // The page is pushed here directly because open() waits for a record, which this note never
    // gets.
    harness->router().pushView([](const PageContext& c) {
        return new ShootLogPage(c, QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    });
    harness->settle();
    ShootLogPage* page = logPage();
    ASSERT_NE(page, nullptr);
    // Waiting for the load to end makes the missing record a final result and not just a page that
    // is still reading.
    ASSERT_TRUE(waitUntil([&] { return page->hasLoaded(); }));
    EXPECT_FALSE(page->meta().has_value());
    EXPECT_EQ(page->findChildren<ShootShotCard*>().size(), 0);
    EXPECT_NE(page->currentView()->findChild<BusySpinner*>(), nullptr);
}

} // namespace
