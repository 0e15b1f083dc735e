// The community tab on the real root view offscreen, against a loopback stub of the service.
#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/navigation/navigation_providers.h"
#include "core/network/network_providers.h"
#include "core/providers/clock_provider.h"
#include "features/community/community_providers.h"
#include "features/community/presentation/community_feed_page.h"
#include "features/community/presentation/community_filter_bar.h"
#include "features/community/presentation/community_pagination_bar.h"
#include "features/community/presentation/feed_import_button.h"
#include "features/community/presentation/feed_note_card.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/overlay_host.h"

#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/service_session.h"
#include "support/service_stub.h"
#include "support/utf8.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>
#include <mutex>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Runs the community tab inside the app harness, with a stub answering its requests, and checks
// paging, grid and card rules directly where no running app is needed. feedNote builds one note's
// JSON, and the keys in extra replace its defaults. FeedPageFixture serves such notes as the list
// answer, opens the tab and settles; a test then clicks, waits for the page's state and compares
// the queries the stub received. A new answer is seen only by a later request, so tests set it
// before the click that sends one. Time moves only when a test advances the fake clock.
Json feedNote(int id, double price = 0, Json extra = Json::object())
{
    Json note { { "id", id }, { "userId", 100 + id }, { "title", "Note " + std::to_string(id) },
        { "content", "word word word" }, { "price", price }, { "userName", "author" },
        { "createdTime", "2023-11-01T10:00:00Z" } };
    for (auto& [key, value] : extra.items()) {
        note[key] = value;
    }
    return note;
}

// Holds all that one running app needs. The stub is declared first, so that it is destroyed after
// the service and the app that talk to it.
struct FeedPageFixture {
    ServiceStub stub;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    QTemporaryDir files;
    std::unique_ptr<ServiceSession> service;
    // Guards feedData between the stub's handler and answer(), so a handler on another thread
    // cannot read it half replaced.
    std::mutex mutex;
    // One note on one page, a result for which the pagination bar stays hidden.
    Json feedData = Json { { "content", Json::array({ feedNote(1) }) }, { "totalElements", 1 }, { "totalPages", 1 } };
    std::unique_ptr<AppHarness> harness;

    // Without arguments the learner is signed in, the window is 1440 by 900 and the list holds the
    // single default note.
    explicit FeedPageFixture(std::optional<Json> firstAnswer = std::nullopt,
        std::optional<SessionSnapshot> session = signedInSession(), QSize size = QSize(1440, 900))
    {
        // Done before the handler is registered and the app starts, so the first request already
        // gets this answer and no lock is needed.
        if (firstAnswer) {
            feedData = std::move(*firstAnswer);
        }
        // The handler reads feedData at each request instead of keeping a copy, which is how
        // answer() can change what the next query gets.
        stub.on("GET", "/api/discuss/notes/list", [this](const StubRequest&) {
            std::lock_guard lock(mutex);
            return StubResponse::json(Json { { "code", 200 }, { "data", feedData } });
        });
        // Must come before the overrides are completed, since session is moved from there.
        service = std::make_unique<ServiceSession>(stub, files.filePath(QStringLiteral("preferences.ini")), session);
        std::vector<ProviderOverride> overrides = service->overrides();
        // The app gets the same clock object the fixture keeps, so advancing it in a test moves
        // the app's time.
        overrides.insert(overrides.end(),
            { clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)), fixedSession(std::move(session)) });
        harness = std::make_unique<AppHarness>(std::move(overrides), size);
        harness->router().go(s("/community"));
        harness->settle();
    }
    // Takes the app down while the stub, the clock and the mutex its requests may still use exist.
    ~FeedPageFixture() { harness.reset(); }

    // Changes the answer for coming requests only. The page shows a query answered before without
    // asking again, so a test must also pick a query not yet sent to see the new data.
    void answer(Json data)
    {
        std::lock_guard lock(mutex);
        feedData = std::move(data);
    }
    // Searched anew at each call; null while no feed page is in the widget tree.
    CommunityFeedPage* page() { return harness->app().findChild<CommunityFeedPage*>(); }
    // Tests the page pointer first, because the page may not exist yet when the wait begins.
    bool showsNotes()
    {
        return waitUntil([this] { return page() && page()->cardAreaState() == s("notes"); });
    }
    // The queries of the list requests in the order they came, cut after the "?". A target without
    // one is kept whole: find gives npos, and npos + 1 wraps to 0.
    std::vector<std::string> targets() const
    {
        std::vector<std::string> out;
        for (const StubRequest& request : stub.requestsTo("/api/discuss/notes/list")) {
            out.push_back(request.target.substr(request.target.find('?') + 1));
        }
        return out;
    }
    QString snackBar() { return harness->app().overlays()->currentSnackBarText(); }
};

TEST(CommunityPagination, PageNumbersWithTheirEllipses)
{
    // The current page counts from 0, the shown text from 1. Current 3 of 10 is page 4: it is
    // shown with its neighbours 3 and 5 and the ends 1 and 10, and the gaps become ellipses, even
    // the left one that hides only page 2. With current 2 of 5 the neighbours touch the ends and
    // no ellipsis is left.
    const struct {
        int current;
        int total;
        const char* shown;
    } cases[] = {
        { 0, 10, "1 2 … 10" },
        { 2, 10, "1 2 3 4 … 10" },
        { 3, 10, "1 … 3 4 5 … 10" },
        { 8, 10, "1 … 8 9 10" },
        { 9, 10, "1 … 9 10" },
        { 0, 2, "1 2" },
        { 2, 5, "1 2 3 4 5" },
        { 0, 1, "1" },
        { 0, 0, "" },
    };
    for (const auto& c : cases) {
        QStringList shown;
        for (int slot : CommunityPaginationBar::pageSlots(c.current, c.total)) {
            // The ellipsis is a marker value among the page indexes, so it must be told apart
            // before 1 is added.
            shown << (slot == CommunityPaginationBar::kEllipsis ? s("…") : QString::number(slot + 1));
        }
        EXPECT_EQ(shown.join(QLatin1Char(' ')), s(c.shown)) << c.current << "/" << c.total;
    }
}

TEST(CommunityPagination, PageCountsAreClampedAndOnlyShownSlotsBuilt)
{
    // The expected texts put this limit at 2147483647, the largest int, so the last page's index,
    // one less, still fits an int.
    constexpr qint64 kTop = CommunityPaginationBar::kMaxPages;
    constexpr qint64 kHuge = std::numeric_limits<qint64>::max();
    // Totals above the limit show the same slots as the limit itself, and a negative total shows
    // none. A list with an entry for each page would be unworkable at these sizes, so the slots
    // have to be worked out from the current page and the ends.
    const struct {
        int current;
        qint64 total;
        const char* shown;
    } cases[] = {
        { 0, kTop, "1 2 … 2147483647" },
        { 0, kTop + 1, "1 2 … 2147483647" },
        { 0, kHuge, "1 2 … 2147483647" },
        { 5, kHuge, "1 … 5 6 7 … 2147483647" },
        { int(kTop - 1), kHuge, "1 … 2147483646 2147483647" },
        { 3, -4, "" },
    };
    for (const auto& c : cases) {
        QStringList shown;
        for (int slot : CommunityPaginationBar::pageSlots(c.current, c.total)) {
            // Widened before adding: if clamping failed and a slot held the largest int, adding 1
            // as int would overflow, which is undefined, instead of failing the comparison.
            shown << (slot == CommunityPaginationBar::kEllipsis ? s("…") : QString::number(qint64(slot) + 1));
        }
        EXPECT_EQ(shown.join(QLatin1Char(' ')), s(c.shown)) << c.current << "/" << c.total;
    }

    CommunityPaginationBar bar;
    // The widget has to clamp as pageSlots does, since it is handed the full 64-bit counts.
    bar.setResult(0, kHuge, kHuge, 12);
    EXPECT_EQ(bar.slotTexts().join(QLatin1Char(' ')), s("1 2 … 2147483647"));
    EXPECT_TRUE(bar.nextButton()->isEnabled());
    // At the last page the limit allows, the next button is off although the total handed in is
    // far larger.
    bar.setResult(int(kTop - 1), kHuge, kHuge, 12);
    EXPECT_EQ(bar.slotTexts().join(QLatin1Char(' ')), s("1 … 2147483646 2147483647"));
    EXPECT_FALSE(bar.nextButton()->isEnabled());
}

TEST(CommunityGrid, ColumnsAndGapsAtEachWidth)
{
    // The column count changes at 500, 800 and 1200, each tested with the width one below. A
    // single column has a gap of 12, more columns 16.
    const struct {
        int width;
        int columns;
        int gap;
    } cases[] = { { 320, 1, 12 }, { 499, 1, 12 }, { 500, 2, 16 }, { 799, 2, 16 }, { 800, 3, 16 }, { 1199, 3, 16 },
        { 1200, 4, 16 }, { 1800, 4, 16 } };
    for (const auto& c : cases) {
        EXPECT_EQ(CommunityFeedPage::gridColumns(c.width), (MasonryColumns { c.columns, c.gap })) << c.width;

        // The masonry layout places its items by that rule: each in the shortest column so far.
        QWidget grid;
        // The layout and the items are children of grid and die with it at the end of each pass,
        // so none is deleted here.
        auto* layout = new MasonryLayout(&grid);
        layout->setColumnRule(&CommunityFeedPage::gridColumns);
        std::vector<QWidget*> items;
        for (int i = 0; i < 5; ++i) {
            auto* item = new QWidget(&grid);
            // The tall first item shows the rule: with more than one column the second item goes
            // to the empty column beside it, not below it.
            item->setFixedHeight(i == 0 ? 300 : 100);
            layout->addWidget(item);
            items.push_back(item);
        }
        // Laying out by hand needs neither a shown window nor the event loop. The height of 2000
        // is ample: one column takes 300 + 4 * 100 + 4 * 12 = 748.
        layout->setGeometry(QRect(0, 0, c.width, 2000));
        // The gaps are taken off first and the rest is divided rounding down: 500 wide gives (500
        // - 16) / 2 = 242, so the second column starts at 258; 799 gives 391 and leaves one pixel
        // over.
        const int columnWidth = (c.width - c.gap * (c.columns - 1)) / c.columns;
        EXPECT_EQ(items[0]->geometry(), QRect(0, 0, columnWidth, 300)) << c.width;
        if (c.columns > 1) {
            EXPECT_EQ(items[1]->geometry().topLeft(), QPoint(columnWidth + c.gap, 0)) << c.width;
        } else {
            EXPECT_EQ(items[1]->geometry().topLeft(), QPoint(0, 300 + c.gap)) << c.width;
        }
    }
}

TEST(CommunityFeedPage, TheLocalLearnerIsAskedToSignIn)
{
    // The local session replaces the signed-in one; the stub would still answer a list request, so
    // the empty targets at the end show that none was sent.
    FeedPageFixture f(std::nullopt, SessionSnapshot::local());
    ASSERT_TRUE(f.page());
    EXPECT_EQ(f.page()->bodyState(), s("loginPrompt"));
    EXPECT_EQ(f.page()->loginButton()->text(), s("立即登录"));
    QTest::mouseClick(f.page()->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.harness->router().location() == s("/login"); }));
    EXPECT_TRUE(f.targets().empty());
}

TEST(CommunityFeedPage, FiltersSearchAndPagesMakeTheQuery)
{
    // The stub gives these totals for every query, so the bar keeps four pages even after the page
    // size changes.
    FeedPageFixture f(Json {
        { "content", Json::array({ feedNote(1), feedNote(2) }) }, { "totalElements", 40 }, { "totalPages", 4 } });
    ASSERT_TRUE(f.showsNotes());
    CommunityFeedPage* page = f.page();
    EXPECT_EQ(page->cards().size(), 2u);
    EXPECT_TRUE(page->paginationBar()->isVisible());
    EXPECT_EQ(page->paginationBar()->slotTexts(), (QStringList { s("1"), s("2"), s("…"), s("4") }));
    EXPECT_FALSE(page->paginationBar()->previousButton()->isEnabled());
    EXPECT_EQ(page->paginationBar()->totalLabel()->text(), s("共 40 条结果"));

    QTest::mouseClick(page->paginationBar()->nextButton(), Qt::LeftButton);
    // The request is awaited before the notes, because the notes of the first page may still be
    // showing right after the click.
    ASSERT_TRUE(waitUntil([&] { return f.targets().size() == 2; }));
    ASSERT_TRUE(f.showsNotes());
    EXPECT_EQ(page->currentPage(), 1);

    // Text typed but not submitted counts at the next rebuild; only spaces send no keyword.
    page->searchField()->setText(s("   "));
    // Back to page 0 with no keyword is the very first query again, so it is answered without a
    // request. That is why the seven queries made up to the page size change leave only six
    // targets.
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    ASSERT_TRUE(f.showsNotes());
    EXPECT_EQ(page->currentPage(), 0);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // test emits it itself. The other boxes below are driven the same way.
    page->filterBar()->topicBox()->setCurrentIndex(1);
    Q_EMIT page->filterBar()->topicBox()->activated(1);
    ASSERT_TRUE(f.showsNotes());
    // Segment 2 adds priceType=pay; segment 0, clicked next, removes the parameter again.
    QTest::mouseClick(page->filterBar()->priceSegment(2), Qt::LeftButton);
    ASSERT_TRUE(f.showsNotes());
    // No Return follows: the price click picks the text up, and the blanks around it are cut,
    // giving keyword=cat.
    page->searchField()->setText(s(" cat "));
    QTest::mouseClick(page->filterBar()->priceSegment(0), Qt::LeftButton);
    ASSERT_TRUE(f.showsNotes());
    page->paginationBar()->pageSizeBox()->setCurrentIndex(1);
    Q_EMIT page->paginationBar()->pageSizeBox()->activated(1);
    ASSERT_TRUE(waitUntil([&] { return f.targets().size() == 6; }));
    ASSERT_TRUE(f.showsNotes());

    // Compared as whole strings, so the order of the parameters counts too. Each change of a
    // filter or of the page size asks for page 0, and earlier choices stay in the query.
    EXPECT_EQ(f.targets(),
        (std::vector<std::string> {
            "timeRange=all&sort=new&page=0&size=12",
            "timeRange=all&sort=new&page=1&size=12",
            "timeRange=all&sort=new&topic=tech&page=0&size=12",
            "timeRange=all&priceType=pay&sort=new&topic=tech&page=0&size=12",
            "keyword=cat&timeRange=all&sort=new&topic=tech&page=0&size=12",
            "keyword=cat&timeRange=all&sort=new&topic=tech&page=0&size=24",
        }));

    // Back to a query answered before: its notes at once, without a request.
    page->paginationBar()->pageSizeBox()->setCurrentIndex(0);
    Q_EMIT page->paginationBar()->pageSizeBox()->activated(0);
    ASSERT_TRUE(f.showsNotes());
    // Gives a stray request time to reach the stub before the count is checked.
    f.harness->settle();
    EXPECT_EQ(f.targets().size(), 6u);
}

TEST(CommunityFeedPage, EmptyFailedAndSinglePageResults)
{
    // The default answer has a single page, so there is nothing to page through and the bar is
    // hidden.
    FeedPageFixture f;
    ASSERT_TRUE(f.showsNotes());
    EXPECT_FALSE(f.page()->paginationBar()->isVisible());

    // An empty list counts as empty even when the answer claims three pages. It is set before the
    // sort changes, since that change sends the request.
    f.answer(Json { { "content", Json::array() }, { "totalElements", 0 }, { "totalPages", 3 } });
    f.page()->filterBar()->sortBox()->setCurrentIndex(3);
    Q_EMIT f.page()->filterBar()->sortBox()->activated(3);
    ASSERT_TRUE(waitUntil([&] { return f.page()->cardAreaState() == s("empty"); }));

    // An object where the list should be is reported as a failure, not taken for an empty result.
    f.answer(Json { { "content", Json::object() } });
    f.page()->filterBar()->timeRangeBox()->setCurrentIndex(1);
    Q_EMIT f.page()->filterBar()->timeRangeBox()->activated(1);
    ASSERT_TRUE(waitUntil([&] { return f.page()->cardAreaState() == s("failed"); }));
    EXPECT_EQ(f.page()->failureText(), s("加载失败：UnknownFailure: 服务端返回的列表格式不正确"));
    // The filters stay usable.
    EXPECT_TRUE(f.page()->filterBar()->isVisible());
    // The sort chosen for the empty result still holds in the failed query, beside the new time
    // range.
    EXPECT_EQ(f.targets().back(), "timeRange=today&sort=hot&page=0&size=12");
}

TEST(CommunityFeedPage, GridColumnsFollowTheWindow)
{
    // This answer leaves out both totals, and the notes must show all the same.
    FeedPageFixture f(
        Json { { "content", Json::array({ feedNote(1), feedNote(2), feedNote(3), feedNote(4), feedNote(5) }) } });
    ASSERT_TRUE(f.showsNotes());
    f.harness->settle();
    EXPECT_EQ(f.page()->gridLayout()->currentColumns(), (MasonryColumns { 4, 16 }));
    // The same page is resized, so the columns have to follow a live change of width. At 400 the
    // search field also takes the full width of the grid's area.
    f.harness->resize(QSize(400, 800));
    f.harness->settle();
    EXPECT_EQ(f.page()->gridLayout()->currentColumns(), (MasonryColumns { 1, 12 }));
    EXPECT_EQ(f.page()->searchField()->width(), f.page()->gridScrollArea()->width());
}

TEST(CommunityFeedPage, SelectingTheTabAgainReturnsToTheFirstPage)
{
    FeedPageFixture f(Json { { "content", Json::array({ feedNote(1) }) }, { "totalPages", 5 } });
    ASSERT_TRUE(f.showsNotes());
    QTest::mouseClick(f.page()->paginationBar()->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.targets().size() == 2; }));
    ASSERT_TRUE(f.showsNotes());
    EXPECT_EQ(f.page()->currentPage(), 1);
    // Bumps the signal for the community branch directly, without a click on the navigation
    // itself.
    f.harness->container().notifier(doubleTapTabSignalProvider(CommunityFeedPage::kCommunityBranch)).bump();
    ASSERT_TRUE(waitUntil([&] { return f.page()->currentPage() == 0; }));
    ASSERT_TRUE(f.showsNotes());
    // The first page's query was answered at the start, so going back to it adds no third request.
    EXPECT_EQ(f.targets().size(), 2u);
}

TEST(FeedNoteCard, ShowsMetaPriceDescriptionAndAge)
{
    DiscussNote note;
    note.noteType = s("PACKAGE");
    note.tags = s("B1");
    // "w " repeated 240 times makes 240 words, the count the line shows.
    note.content = s("w ").repeated(240);
    EXPECT_EQ(FeedNoteCard::metaLine(note), s("合集 · B1 · 约240词 · 2分钟阅读"));
    // A note with nothing to tell gives an empty line, without stray separators.
    EXPECT_EQ(FeedNoteCard::metaLine(DiscussNote()), QString());
    EXPECT_EQ(FeedNoteCard::priceText(note), s("免费"));
    // The card shows whole yuan with halves going up, 12.4 as 12 and 12.5 as 13, unlike the two
    // decimals of the note page.
    note.price = 12.4;
    EXPECT_EQ(FeedNoteCard::priceText(note), s("¥12"));
    note.price = 12.5;
    EXPECT_EQ(FeedNoteCard::priceText(note), s("¥13"));

    DiscussNote plain;
    // Each mark and line break becomes one blank, and runs of blanks are not merged: the break,
    // the ">" and the blank after it make three before "quoted", and the blank and the "*" make
    // two before "line". The ends are trimmed.
    plain.content = s("# Heading\n> quoted *line*\n");
    EXPECT_EQ(FeedNoteCard::descriptionText(plain), s("Heading   quoted  line"));
    // A description of the note's own wins over the text drawn from its content.
    plain.description = s("own");
    EXPECT_EQ(FeedNoteCard::descriptionText(plain), s("own"));
}

TEST(FeedNoteCard, ImportShowsItsStatusAndReturnsToIdleOnTheClock)
{
    FeedPageFixture f;
    // Can be added after the app has started, because a copy is requested only on a click.
    f.stub.onJson("POST", "/api/library/1/copy", Json { { "code", 200 } });
    ASSERT_TRUE(f.showsNotes());
    FeedNoteCard* card = f.page()->cards().at(0);
    FeedImportButton* button = card->importButton();
    EXPECT_EQ(button->text(), s("导入笔记中心"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return button->status() == NoteImportStatus::Done; }));
    EXPECT_EQ(button->text(), s("已导入"));
    EXPECT_EQ(f.snackBar(), s("已导入笔记中心"));
    EXPECT_EQ(f.stub.requestsTo("/api/library/1/copy").size(), 1u);

    // One millisecond short of the two seconds the status lasts. Settling afterwards gives a timer
    // that is due too early the chance to fire and fail the check.
    f.clock->advance(std::chrono::milliseconds(1999));
    f.harness->settle();
    EXPECT_EQ(button->status(), NoteImportStatus::Done);
    f.clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return button->status() == NoteImportStatus::Idle; }));
    EXPECT_EQ(button->text(), s("导入笔记中心"));
}

TEST(FeedNoteCard, ASecondImportIsNotResetByTheFirstOnesTimer)
{
    FeedPageFixture f;
    f.stub.onJson("POST", "/api/library/1/copy", Json { { "code", 200 } });
    ASSERT_TRUE(f.showsNotes());
    FeedImportButton* button = f.page()->cards().at(0)->importButton();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return button->status() == NoteImportStatus::Done; }));
    // Half of the first import's time. The button takes another click while it still shows the
    // finished state.
    f.clock->advance(std::chrono::milliseconds(1000));
    QTest::mouseClick(button, Qt::LeftButton);
    // Waiting for the status alone would pass at once, since it is still Done from the first
    // import; the second request has to be seen first.
    ASSERT_TRUE(waitUntil([&] { return f.stub.requestsTo("/api/library/1/copy").size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return button->status() == NoteImportStatus::Done; }));
    f.clock->advance(std::chrono::milliseconds(1000)); // the first import's two seconds
    f.harness->settle();
    EXPECT_EQ(button->status(), NoteImportStatus::Done);
    // The second import finished with the clock at 1000, so its two seconds end at 3000, which
    // this step reaches.
    f.clock->advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return button->status() == NoteImportStatus::Idle; }));
}

TEST(FeedNoteCard, ImportedShowsOnlyWhenSomethingWasCopied)
{
    // With items a note is a collection, and its copies go to the ids of the items, a and b,
    // instead of the note's own id.
    const Json twoItems { { "items",
        Json::array({ Json { { "libraryDocId", "a" } }, Json { { "libraryDocId", "b" } } }) } };
    const struct {
        const char* name;
        Json note;
        bool firstCopies;
        NoteImportStatus after;
    } cases[] = {
        { "single, refused", feedNote(1), false, NoteImportStatus::Idle },
        { "collection, every copy refused", feedNote(1, 0, twoItems), false, NoteImportStatus::Idle },
        { "collection, one copied", feedNote(1, 0, twoItems), true, NoteImportStatus::Done },
    };
    for (const auto& c : cases) {
        // A new app for each case, so no message, status or request carries over from the one
        // before.
        FeedPageFixture f(Json { { "content", Json::array({ c.note }) } });
        const Json refused { { "code", 500 }, { "message", "no" } };
        f.stub.onJson("POST", "/api/library/1/copy", refused);
        // Only the copy of a differs between the cases; b and the single note are refused each
        // time.
        f.stub.onJson("POST", "/api/library/a/copy", c.firstCopies ? Json { { "code", 200 } } : refused);
        f.stub.onJson("POST", "/api/library/b/copy", refused);
        ASSERT_TRUE(f.showsNotes()) << c.name;
        FeedImportButton* button = f.page()->cards().at(0)->importButton();
        QTest::mouseClick(button, Qt::LeftButton);
        // The message is the same whether some or all copies failed, so only the button's status
        // tells the cases apart.
        ASSERT_TRUE(waitUntil([&] { return f.snackBar() == s("部分内容导入失败，请稍后重试"); })) << c.name;
        EXPECT_EQ(button->status(), c.after) << c.name;
        // Compares two truths, so the imported text must be there when the status is Done and must
        // be absent otherwise.
        EXPECT_EQ(button->text() == s("已导入"), c.after == NoteImportStatus::Done) << c.name;
    }
}

TEST(FeedNoteCard, LockedNotesAndCollections)
{
    // The four kinds of access: paid and not bought, a free collection of three, paid and bought,
    // and paid but written by user 7, whose id replaces the 104 that feedNote would give.
    FeedPageFixture f(Json { { "content",
        Json::array({
            feedNote(1, 9.9),
            feedNote(2, 0,
                Json { { "items",
                    Json::array({ Json { { "libraryDocId", "a" } }, Json { { "libraryDocId", "b" } },
                        Json { { "libraryDocId", "c" } } }) } }),
            feedNote(3, 5, Json { { "purchased", true } }),
            feedNote(4, 5, Json { { "userId", 7 } }),
        }) } });
    f.stub.onJson("POST", "/api/library/a/copy", Json { { "code", 200 } });
    f.stub.onJson("POST", "/api/library/b/copy", Json { { "code", 500 }, { "message", "busy" } });
    f.stub.onJson("POST", "/api/library/c/copy", Json { { "code", 200 } });
    f.stub.onJson("POST", "/api/library/3/copy", Json { { "code", 200 } });
    f.stub.onJson("POST", "/api/library/4/copy", Json { { "code", 200 } });
    ASSERT_TRUE(f.showsNotes());
    const auto& cards = f.page()->cards();
    ASSERT_EQ(cards.size(), 4u);

    // Paid, not bought, not the learner's: nothing is copied.
    QTest::mouseClick(cards[0]->importButton(), Qt::LeftButton);
    // The message is awaited first, so the checks that nothing was copied run after the click has
    // been handled.
    ASSERT_TRUE(waitUntil([&] { return f.snackBar() == s("请先购买该笔记后再添加到我的笔记库"); }));
    EXPECT_EQ(cards[0]->importButton()->status(), NoteImportStatus::Idle);
    EXPECT_TRUE(f.stub.requestsTo("/api/library/1/copy").empty());
    // 9.9 is rounded to whole yuan on the card.
    EXPECT_EQ(cards[0]->priceLabel()->text(), s("¥10"));

    // A collection copies every document in turn, the third after a failed second.
    f.harness->app().overlays()->clearSnackBars();
    QTest::mouseClick(cards[1]->importButton(), Qt::LeftButton);
    // One failed copy does not keep the status from Done, as the other two went through.
    ASSERT_TRUE(waitUntil([&] { return cards[1]->importButton()->status() == NoteImportStatus::Done; }));
    EXPECT_EQ(f.snackBar(), s("部分内容导入失败，请稍后重试"));
    // Taken from the full list of requests, because asking for one path at a time would lose the
    // order among the three. The POST filter drops the list query.
    const auto requests = f.stub.requests();
    std::vector<std::string> copies;
    for (const StubRequest& request : requests) {
        if (request.method == "POST") {
            copies.push_back(request.path);
        }
    }
    EXPECT_EQ(
        copies, (std::vector<std::string> { "/api/library/a/copy", "/api/library/b/copy", "/api/library/c/copy" }));

    // A bought note and the learner's own paid note are imported.
    QTest::mouseClick(cards[2]->importButton(), Qt::LeftButton);
    // Clicked without waiting for the card before it, so the two imports may overlap and each
    // button must keep its own status.
    QTest::mouseClick(cards[3]->importButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return cards[2]->importButton()->status() == NoteImportStatus::Done
            && cards[3]->importButton()->status() == NoteImportStatus::Done;
    }));
}

TEST(FeedNoteCard, TapsOpenTheNoteOrItsComments)
{
    FeedPageFixture f(Json { { "content", Json::array({ feedNote(42) }) } });
    ASSERT_TRUE(f.showsNotes());
    // Kept across the visit to the note and clicked again afterwards, so the feed page has to stay
    // alive beneath the page opened over it.
    FeedNoteCard* card = f.page()->cards().at(0);
    QTest::mouseClick(card->commentButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.harness->router().location() == s("/community/note/42?tab=comments"); }));
    // Back to the feed before the second click, so the next location can only come from the title.
    f.harness->router().pop();
    ASSERT_TRUE(waitUntil([&] { return f.harness->router().location() == s("/community"); }));
    QTest::mouseClick(card->titleLabel(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.harness->router().location() == s("/community/note/42"); }));
}

} // namespace
