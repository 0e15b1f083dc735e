// The reader page on the real root view offscreen: where it opens, how it saves the position and
// reports reading time, and its layouts.
#include "reader/reader_fixture.h"

#include "app/app_router.h"
#include "core/navigation/locations.h"
#include "features/reader/presentation/annotation_panel.h"
#include "features/reader/presentation/reader_app_bar.h"
#include "features/reader/presentation/reader_layout.h"
#include "features/reader/presentation/reader_page.h"
#include "features/reader/presentation/reader_panel_sheet.h"
#include "features/reader/presentation/reader_progress.h"
#include "features/reader/presentation/reader_split_handle.h"
#include "features/reader/presentation/windowed_reading_pane.h"
#include "features/study/study_providers.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/overlay_host.h"
#include "support/app_harness.h"
#include "support/utf8.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

// Emits the application's own signal by hand, so slots connected to it run as they would for a
// real change of state. QGuiApplication::applicationState() itself does not follow, so code that
// asks for the state instead of listening sees no change.
void lifecycle(Qt::ApplicationState state)
{
    // The cast is needed because instance() is typed as QCoreApplication, which does not have this
    // signal.
    Q_EMIT static_cast<QGuiApplication*>(QCoreApplication::instance())->applicationStateChanged(state);
}

// The 55 in the path is the article that completeChapters() attaches to a chapter, so a request to
// it also shows which chapter was reported.
const std::string kReadingPath = "/api/study/articles/55/reading";

TEST_F(ReaderTest, OpensAtTheStoredPositionAndSavesOnceTheReportsSettle)
{
    data.addDocument(s("d"), s("nb"), -1, readingText(6000), s("Reading"));
    data.addPosition(s("d"), -1, 2500, 1'700'000'000);
    start();
    watchSaves(s("d"));
    ReaderPage* reader = open(locations::document(s("d")).read());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->openedAt(), 2500);
    EXPECT_EQ(bar().titleLabel()->text(), s("Reading"));
    EXPECT_EQ(reader->pane()->currentOffset(), 2500);
    // The opening itself is a report.
    data.clock->advance(449ms);
    // Lets queued work run without moving the fake clock, so an early save would be seen here.
    settle();
    EXPECT_TRUE(saves.empty());
    // Completes the 450 ms wait (449 + 1) that the report of the opening began.
    data.clock->advance(1ms);
    ASSERT_TRUE(waitUntil([this] { return saves.size() == 1; }));
    EXPECT_EQ(saves.front(), 2500);

    // Two seconds of scrolling, a report every 100 ms: one save, 450 ms after the last.
    QScrollBar* scroll = reader->pane()->innerPane()->verticalScrollBar();
    // Each gap of 100 ms is shorter than the 450 ms wait, so every report has to start the wait
    // again. A wait that kept its first deadline would save in the middle of the scrolling.
    for (int i = 0; i < 20; ++i) {
        scroll->setValue(scroll->value() + 40);
        data.clock->advance(100ms);
        settle(1);
    }
    settle();
    // Still the save from the opening alone.
    EXPECT_EQ(saves.size(), 1u);
    // The last report came before the loop's final 100 ms step, so 350 ms more make up 450.
    data.clock->advance(350ms);
    ASSERT_TRUE(waitUntil([this] { return saves.size() == 2; }));
    settle();
    EXPECT_EQ(saves.size(), 2u);
    // The one save must carry the newest offset, not the one that first started the wait.
    EXPECT_EQ(saves.back(), reader->pane()->currentOffset());
    EXPECT_GT(saves.back(), 2500);
}

// The test never advances the clock itself, so the stored row has to come from going back and not
// from the 450 ms wait running out.
TEST_F(ReaderTest, BackSavesThePendingPositionFirst)
{
    data.addDocument(s("d"), s("nb"), -1, readingText(6000));
    start();
    ReaderPage* reader = open(locations::document(s("d")).read(), true);
    ASSERT_TRUE(reader);
    QScrollBar* scroll = reader->pane()->innerPane()->verticalScrollBar();
    scroll->setValue(600);
    // Read before the click, because the page and its pane are gone once back has run.
    const qint64 pending = reader->pane()->currentOffset();
    ASSERT_GT(pending, 0);
    bar().backButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !page(); }));
    EXPECT_EQ(harness->router().location(), s("/notebooks/nb"));
    // Looked up without another wait: by the time the page is gone the row must already be
    // written.
    ASSERT_EQ(data.positions(s("d")).size(), 1u);
    EXPECT_EQ(data.positions(s("d")).front().characterOffset, pending);

    // Opened by its location alone, back goes to its notebook.
    reader = open(locations::document(s("d")).read());
    ASSERT_TRUE(reader);
    // The offset makes the full round: saved by the first reader, read from the database by the
    // second.
    EXPECT_EQ(reader->openedAt(), pending);
    bar().backButton()->click();
    ASSERT_TRUE(waitUntil([this] { return harness->router().location() == s("/notebooks/nb"); }));
}

// Leaves through the router instead of the back button, so the page gets no chance to hold up the
// navigation until its save is done.
TEST_F(ReaderTest, ClosingSavesWithWhatItHadAndTouchesNothingAfterwards)
{
    data.addDocument(s("d"), s("nb"), -1, readingText(6000));
    data.addDocument(s("gone"), s("nb"), -1, readingText(6000));
    start();
    ReaderPage* reader = open(locations::document(s("d")).read());
    ASSERT_TRUE(reader);
    reader->pane()->innerPane()->verticalScrollBar()->setValue(500);
    const qint64 pending = reader->pane()->currentOffset();
    harness->router().go(s("/notebooks/nb"));
    // Waits for the row itself, since the save may finish only after the page has closed.
    ASSERT_TRUE(waitUntil([&] { return data.positions(s("d")).size() == 1; }));
    EXPECT_EQ(data.positions(s("d")).front().characterOffset, pending);

    // A save that fails after the page closed tells nobody.
    reader = open(locations::document(s("gone")).read());
    ASSERT_TRUE(reader);
    reader->pane()->innerPane()->verticalScrollBar()->setValue(500);
    DocumentsCompanion deleted;
    deleted.deletedAt = std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(1'700'000'000));
    // Marks the document as deleted while its reader is still open, which makes the save on
    // closing fail.
    await(data.db->update(std::move(deleted), DocumentsTable::id == s("gone")));
    harness->router().go(s("/notebooks/nb"));
    ASSERT_TRUE(waitUntil([this] { return !page(); }));
    settle();
    // One second is well past the 450 ms wait, so a timer left behind by the closed page would
    // fire here and show itself as a row or a message.
    data.clock->advance(1s);
    settle();
    EXPECT_TRUE(data.positions(s("gone")).empty());
    EXPECT_TRUE(snackBar().isEmpty());
}

// A quote is tried at its offset first, then searched for in the whole text, and accepted there
// only when it occurs once. If that fails, the reader opens at the stored position and says so. A
// link that lacks a usable quote or an offset opens at the stored position silently.
TEST_F(ReaderTest, CardLinksOpenAtTheirQuoteOrSayWhyNot)
{
    // The offsets in this line are alpha 0, beta 6, gamma 11, beta 17 and delta 22. So delta asked
    // for at 0 is found at 22, while beta asked for at 0 has two candidates and cannot be placed.
    const QString text = s("alpha beta gamma beta delta\n\n") + readingText(3000);
    const QString lost = s("原文已变更，无法唯一定位该卡片；已恢复上次阅读位置。");
    const struct {
        const char* name;
        std::optional<qint64> offset;
        std::optional<QString> quote;
        // 7 is the position stored for each document below, so this value stands for falling back.
        qint64 openedAt;
        // True where the reader must show the message that the passage was lost.
        bool told;
    } cases[] {
        { "exact", 11, s("gamma"), 11, false },
        { "moved but unique", 0, s("delta"), 22, false },
        { "a negative offset searches", -1, s("gamma"), 11, false },
        { "ambiguous", 0, s("beta"), 7, true },
        { "found nowhere", 3, s("omega"), 7, true },
        { "past the end", 99'999, s("omega"), 7, true },
        { "a quote without offset", std::nullopt, s("gamma"), 7, false },
        { "an offset without quote", 11, std::nullopt, 7, false },
        { "an empty quote", 11, s(""), 7, false },
    };
    // One document per case: leaving a reader stores where it was.
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The case's index makes the id, d0, d1 and so on, so a position saved on leaving one case
        // cannot become the fallback of the next.
        data.addDocument(s("d") + QString::number(i), s("nb"), -1, text);
        data.addPosition(s("d") + QString::number(i), -1, 7, 1'700'000'000);
    }
    start();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // A message left over from the case before would otherwise satisfy or break the check of
        // this one.
        overlays().clearSnackBars();
        harness->router().go(s("/notebooks/nb"));
        settle();
        ReaderPage* reader = open(locations::document(s("d") + QString::number(i)).read(c.offset, c.quote));
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->openedAt(), c.openedAt);
        if (c.told) {
            // The message may come after the text is shown, so it is waited for. Its absence below
            // can only be checked after settling.
            EXPECT_TRUE(waitUntil([&] { return snackBar() == lost; }));
        } else {
            settle();
            EXPECT_NE(snackBar(), lost);
        }
    }
}

// Every report carries the total since the reader opened, not the time since the last report: 30
// s, then 30 + 60 = 90 s, then 48 hours more, cut to one day of 86400 s.
TEST_F(ReaderTest, ReportsTheWholeReadingTimeOnEachLifecycleChangeAndOnClosing)
{
    stub.onJson("POST", kReadingPath, Json { { "code", 200 } });
    data.addDocument(s("d"), s("nb"), -1, readingText(5000));
    start();
    ASSERT_TRUE(open(locations::document(s("d")).read()));
    completeChapters(s("d"), s("{}"));
    // The chapters reach the provider after the database change. Until one of them carries a
    // remote article there is nothing to report against, so a lifecycle change sent too early
    // would be lost.
    ASSERT_TRUE(waitUntil([this] {
        const auto chapters = harness->container()
                                  .read(studyChaptersProvider({ learnerKeyOf(harness->container()), s("d") }))
                                  .valueOrNull();
        return chapters && !chapters->empty() && chapters->front().remoteArticleId;
    }));
    const auto reported = [this] {
        std::vector<qint64> seconds;
        for (const StubRequest& request : stub.requestsTo(kReadingPath)) {
            // The default of -1 lets a body without the field show up in the comparison instead of
            // passing as zero.
            seconds.push_back(request.json().value("durationSeconds", qint64(-1)));
        }
        return seconds;
    };
    data.clock->advance(30s);
    lifecycle(Qt::ApplicationInactive);
    // Each report is awaited before the clock moves on, which ties its value to the state change
    // that caused it.
    ASSERT_TRUE(waitUntil([&] { return reported().size() == 1; }));
    data.clock->advance(60s);
    lifecycle(Qt::ApplicationHidden);
    ASSERT_TRUE(waitUntil([&] { return reported().size() == 2; }));
    // Coming back to the foreground must not report: the list expected below has no second 90.
    lifecycle(Qt::ApplicationActive);
    data.clock->advance(std::chrono::hours(48));
    harness->router().go(s("/notebooks/nb"));
    ASSERT_TRUE(waitUntil([&] { return reported().size() == 3; }));
    EXPECT_EQ(reported(), (std::vector<qint64> { 30, 90, 86400 }));
    const Json body = stub.requestsTo(kReadingPath).front().json();
    // Compared as text, so correctRate has to be written out as null and not left out.
    EXPECT_EQ(body.dump(), R"({"durationSeconds":30,"correctRate":null,"finished":false})");
}

// Like the test before but without completeChapters(), so no chapter is tied to an article. Both
// triggers, the lifecycle change and the closing, must stay silent.
TEST_F(ReaderTest, ChaptersWithoutAnArticleOfTheServiceReportNothing)
{
    stub.onJson("POST", kReadingPath, Json { { "code", 200 } });
    data.addDocument(s("d"), s("nb"), -1, readingText(5000));
    start();
    ASSERT_TRUE(open(locations::document(s("d")).read()));
    data.clock->advance(30s);
    lifecycle(Qt::ApplicationInactive);
    harness->router().go(s("/notebooks/nb"));
    // The wait has to run out for the test to pass, because a request could still be on its way
    // right after the navigation.
    EXPECT_FALSE(waitUntil([this] { return !stub.requestsTo(kReadingPath).empty(); }, 500));
}

// The local learner asks for an unknown id and for a document of learner 7. Both give the same
// words, so the page does not reveal that the second one exists.
TEST_F(ReaderTest, MissingAndForeignDocuments)
{
    data.addNotebook(s("nb7"), 7);
    data.addDocument(s("foreign"), s("nb7"), 7, s("text"));
    start();
    for (const char* id : { "nowhere", "foreign" }) {
        // Uses the router directly, since open() waits for text that never appears here.
        harness->router().go(locations::document(s(id)).read());
        ASSERT_TRUE(waitUntil([this] {
            for (QLabel* label : window().findChildren<QLabel*>(s("readerMessage"))) {
                // findChildren() also returns hidden labels, so visibility has to be checked as
                // well.
                if (label->isVisible() && label->text() == s("资料不存在或无权访问")) {
                    return true;
                }
            }
            return false;
        })) << id;
    }
}

TEST_F(ReaderTest, TwoColumnsSplitByAHandleThatStaysWithinItsRange)
{
    data.addDocument(s("d"), s("nb"), -1, readingText(5000));
    start(QSize(1440, 900));
    ReaderPage* reader = open(locations::document(s("d")).read());
    ASSERT_TRUE(reader);
    ReaderLayout* layout = reader->readerLayout();
    EXPECT_EQ(layout->mode(), ReaderLayout::Mode::columns);
    EXPECT_DOUBLE_EQ(layout->ratio(), 0.65);
    ReaderSplitHandle* handle = layout->handle();
    EXPECT_TRUE(handle->isVisible());
    EXPECT_EQ(handle->width(), 16);
    EXPECT_EQ(handle->accessibleName(), s("拖动调整阅读面板宽度"));
    // The handle's 16 pixels come off before the ratio is applied: 1424 * 0.65 = 925.6, rounded to
    // 926.
    EXPECT_EQ(reader->pane()->width(), qRound((1440 - 16) * 0.65));
    EXPECT_TRUE(reader->annotationPanel()->isVisible());

    // Plays a whole drag of `dx` pixels on the handle. Local and global positions move together,
    // so the result does not depend on which of them the handle reads.
    const auto drag = [&](int dx) {
        const QPointF local(8, 100);
        const QPointF global = handle->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &press);
        // In a move event Qt gives no button as the cause and lists the held ones separately,
        // hence NoButton followed by LeftButton.
        QMouseEvent move(QEvent::MouseMove, local + QPointF(dx, 0), global + QPointF(dx, 0), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local + QPointF(dx, 0), global + QPointF(dx, 0), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &release);
    };
    // Far beyond the left edge, the ratio stops at its lower limit.
    drag(-5000);
    EXPECT_DOUBLE_EQ(layout->ratio(), 0.5);
    // The local learner cannot store a layout: it holds while the page stays.
    EXPECT_TRUE(waitUntil([this] { return snackBar() == s("布局保存失败，本次仍可使用"); }));
    drag(5000);
    EXPECT_DOUBLE_EQ(layout->ratio(), 0.8);
    // Starts from the limit of 0.8, not from where the overlong drag would have ended. The
    // distance counts against the full width of 1440, handle included: 144 / 1440 = 0.1, which
    // leaves 0.7.
    drag(-144);
    EXPECT_NEAR(layout->ratio(), 0.7, 1e-9);
    // The failed save must leave no row behind for the local learner.
    EXPECT_TRUE(await(data.db->select<AppMetadataTable>()).empty());
}

TEST_F(ReaderTest, AMemberKeepsTheSplitForTheNextReader)
{
    data.addNotebook(s("nb7"), 7);
    data.addDocument(s("d"), s("nb7"), 7, readingText(5000));
    // The key ends in the learner's id, so each member has a ratio of their own. The row is
    // written before the start so that the reader finds it on opening.
    await(data.db->insert(AppMetadataCompanion::insert({ .key = s("reader.ratio.7"), .value = s("0.7") })));
    start(QSize(1440, 900), signedInSession());
    ReaderPage* reader = open(locations::document(s("d")).read());
    ASSERT_TRUE(reader);
    // The reader may show its text before the stored ratio has been read, so the value is waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return qAbs(reader->readerLayout()->ratio() - 0.7) < 1e-9; }));
    reader->readerLayout()->dragSplit(2000);
    // dragSplit() moves the split without any mouse event, so the signal that ends a drag is sent
    // by hand. The new ratio is expected in the database after it.
    Q_EMIT reader->readerLayout()->handle()->dragFinished();
    ASSERT_TRUE(waitUntil([this] {
        const auto rows = await(data.db->select<AppMetadataTable>());
        // One row means that the old value was replaced and not joined by a second.
        return rows.size() == 1 && rows.front().value == s("0.8");
    }));
    settle();
    EXPECT_TRUE(snackBar().isEmpty());
}

TEST_F(ReaderTest, ANarrowWindowShowsTheSheetAndFocusModeTheTextAlone)
{
    data.addDocument(s("d"), s("nb"), -1, readingText(5000));
    start(QSize(400, 800));
    ReaderPage* reader = open(locations::document(s("d")).read());
    ASSERT_TRUE(reader);
    ReaderLayout* layout = reader->readerLayout();
    EXPECT_EQ(layout->mode(), ReaderLayout::Mode::sheet);
    EXPECT_FALSE(layout->handle()->isVisible());
    ReaderPanelSheet* sheet = layout->sheet();
    EXPECT_TRUE(sheet->isVisible());
    // The sheet holds the page's one annotation panel, not a copy with a state of its own.
    EXPECT_EQ(sheet->panel(), reader->annotationPanel());
    // The text gives up a fixed 64 pixels, while the sheet's height follows the body: in a body
    // 700 high it would be 84.
    EXPECT_EQ(reader->pane()->height(), layout->height() - 64);
    EXPECT_EQ(sheet->height(), qRound(layout->height() * 0.12));
    // Dragging the sheet up stops at three quarters of the body.
    emit sheet->dragged(-5000);
    EXPECT_EQ(sheet->height(), qRound(layout->height() * 0.75));

    // Moves away from the start first, since an offset of 0 would survive the change of mode even
    // if the position were lost.
    reader->pane()->seek(3000);
    settle();
    bar().focusButton()->click();
    settle();
    EXPECT_EQ(layout->mode(), ReaderLayout::Mode::focus);
    EXPECT_FALSE(sheet->isVisible());
    // In focus mode the pane fills the whole layout, including the 64 pixels left free before.
    EXPECT_EQ(reader->pane()->geometry(), layout->rect());
    EXPECT_EQ(reader->pane()->currentOffset(), 3000);
    bar().focusButton()->click();
    settle();
    EXPECT_TRUE(sheet->isVisible());

    // A wide window that is higher than wide keeps the sheet; one wider than high shows columns.
    harness->resize(QSize(1000, 1100));
    EXPECT_EQ(layout->mode(), ReaderLayout::Mode::sheet);
    harness->resize(QSize(1000, 700));
    EXPECT_EQ(layout->mode(), ReaderLayout::Mode::columns);
}

} // namespace
} // namespace kestrine::test
