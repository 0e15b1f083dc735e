// The published-note page on the real root view offscreen, against a loopback stub of the service:
// layouts, the view rule, collection items, purchase, add to library and the comments.
#include "app/app_router.h"
#include "app/pages/route_error_page.h"
#include "features/community/presentation/detail/comment_card.h"
#include "features/community/presentation/detail/comment_report_dialog.h"
#include "features/community/presentation/detail/community_card_view.h"
#include "features/community/presentation/detail/community_markdown_block.h"
#include "features/community/presentation/detail/community_markdown_view.h"
#include "features/community/presentation/detail/library_add_button.h"
#include "features/community/presentation/detail/note_collection_item.h"
#include "features/community/presentation/detail/note_comments_column.h"
#include "features/community/presentation/detail/note_comments_state.h"
#include "features/community/presentation/detail/note_content_area.h"
#include "features/community/presentation/detail/note_detail_page.h"
#include "features/community/presentation/detail/note_detail_state.h"
#include "shared/markdown/markdown_view.h"
#include "shared/widgets/alert_dialog.h"

#include "member/page_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// A free single note by user 100, who is not the signed-in learner, with one card between two
// headings. `extra` adds keys or replaces them, so each test names just what differs from this.
Json detailNote(Json extra = Json::object())
{
    Json note { { "id", 42 }, { "userId", 100 }, { "title", "Reading notes" },
        { "content", "# Intro\nSome text.\n:::card translation\n你好世界\n:::\n## More\nEnd." }, { "price", 0 },
        { "tags", "a, b" }, { "noteType", "SINGLE" }, { "userName", "author" }, { "postCount", 3 },
        { "createdTime", "2024-03-05T09:07:00" } };
    // Replaces whole values at the top level; nothing is merged inside a nested one such as
    // "items".
    for (auto& [key, value] : extra.items()) {
        note[key] = value;
    }
    return note;
}

// The ids run from doc1, to match the document routes that NoteDetailFixture answers. It answers
// for three, so a higher count needs further routes.
Json detailItems(int count)
{
    Json items = Json::array();
    for (int i = 1; i <= count; ++i) {
        items.push_back(Json { { "libraryDocId", "doc" + std::to_string(i) }, { "docName", "Doc " + std::to_string(i) },
            { "sortOrder", i } });
    }
    return items;
}

// The content and the user name are made from the ids, so the texts expected on screen follow from
// the arguments: post 3 by 9 reads "comment 3" by "user9".
Json detailPost(qint64 id, qint64 userId, Json subPosts = Json::array())
{
    return Json { { "id", id }, { "userId", userId }, { "floorNumber", 1 },
        { "content", "comment " + std::to_string(id) }, { "userName", "user" + std::to_string(userId) },
        { "likeCount", 2 }, { "subPosts", std::move(subPosts) },
        // An hour before the fake clock's start.
        { "createdTime", "2023-11-14T21:13:20Z" } };
}

Json memberStatus(const char* plan)
{
    return ok({ { "planLevel", plan }, { "monthlyQuota", 100 }, { "monthlyUsage", 0 } });
}

// Puts the page on a stub that answers for note 42, its comments, the membership and three
// documents. A test replaces an answer by giving it again for the same method and path, before
// open() or between two loads. The widget accessors look their widget up at each call, since a
// reload or a change of layout can put another in its place.
struct NoteDetailFixture {
    PageFixture f;

    explicit NoteDetailFixture(Json note = detailNote(), const char* plan = "FREE", QSize size = QSize(1440, 900),
        std::optional<SessionSnapshot> session = signedInSession())
        : f(std::move(session), {}, size)
    {
        f.answer("GET", "/api/discuss/notes/42", ok(std::move(note)));
        // Comment 1 is by the learner (7), comment 2 by somebody else (9) with one reply, 3, also
        // by 9. The tests on rights, replies and quotes count on this order and on these authors.
        f.answer("GET", "/api/discuss/notes/42/posts",
            ok({ { "content",
                Json::array({ detailPost(1, 7), detailPost(2, 9, Json::array({ detailPost(3, 9) })) }) } }));
        f.answer("GET", "/api/member/status", memberStatus(plan));
        for (int i = 1; i <= 3; ++i) {
            const std::string id = "doc" + std::to_string(i);
            f.answer("GET", "/api/library/" + id + "/public", ok({ { "content", "Text of " + id } }));
            f.answer("POST", "/api/library/" + id + "/copy", ok(true));
        }
    }

    // Just navigates; a test waits with showsNote() before it touches the page.
    void open(const char* location = "/community/note/42") { f.go(s(location)); }
    NoteDetailPage* page() { return f.find<NoteDetailPage>(); }
    // The page and its body come at different times, so both are asked for at each turn, the page
    // first because it may still be null.
    bool showsNote()
    {
        return waitUntil([this] { return page() && page()->bodyState() == s("note"); });
    }
    // For members: it waits for isMember() to turn true, so with the "FREE" plan it would run out
    // of time and give false. Tests of those learners wait for the status request and then settle.
    bool membershipSettled()
    {
        return waitUntil(
            [this] { return f.requests("/api/member/status") > 0 && page() && page()->state()->isMember(); });
    }
    // Needs page() to be non-null, as do comments() and the wait in commentsShown().
    NoteContentArea* content() { return page()->findChild<NoteContentArea*>(); }
    NoteCommentsColumn* comments() { return page()->findChild<NoteCommentsColumn*>(); }
    bool commentsShown()
    {
        return waitUntil([this] { return comments() && comments()->listState() == s("comments"); });
    }
    // The document texts asked for, in the order they arrived. The list being empty is how a test
    // proves that a locked note fetched none of them.
    std::vector<std::string> publicDocRequests() const
    {
        std::vector<std::string> paths;
        for (const StubRequest& request : f.stub.requests()) {
            if (request.path.ends_with("/public")) {
                paths.push_back(request.path);
            }
        }
        return paths;
    }
};

} // namespace

TEST(NoteDetailPage, LayoutAtEachWidth)
{
    // The widths lie on either side of both limits: three columns from 1200, two from 900 to 1199,
    // narrow below 900.
    const struct {
        int width;
        NoteDetailLayout layout;
    } cases[] = { { 1200, NoteDetailLayout::ThreeColumns }, { 1199, NoteDetailLayout::TwoColumns },
        { 900, NoteDetailLayout::TwoColumns }, { 899, NoteDetailLayout::Narrow } };
    for (const auto& c : cases) {
        NoteDetailFixture fixture(detailNote(), "FREE", QSize(c.width, 800));
        fixture.open();
        ASSERT_TRUE(fixture.showsNote()) << c.width;
        EXPECT_EQ(fixture.page()->layoutShown(), c.layout) << c.width;
    }
}

TEST(NoteDetailPage, ResizingSwitchesLayoutAndKeepsTheTab)
{
    NoteDetailFixture fixture(detailNote(), "FREE", QSize(400, 800));
    // The tab named in the address is the second one, index 1.
    fixture.open("/community/note/42?tab=comments");
    ASSERT_TRUE(fixture.showsNote());
    EXPECT_EQ(fixture.page()->layoutShown(), NoteDetailLayout::Narrow);
    ASSERT_NE(fixture.page()->tabBar(), nullptr);
    EXPECT_EQ(fixture.page()->tabBar()->currentIndex(), 1);
    fixture.f.harness().resize(QSize(1440, 900));
    ASSERT_TRUE(waitUntil([&] { return fixture.page()->layoutShown() == NoteDetailLayout::ThreeColumns; }));
    // The wide layouts have the heading column or sidebar with the note's headings.
    EXPECT_NE(fixture.page()->findChild<QWidget*>(s("noteHeadings")), nullptr);
    fixture.f.harness().resize(QSize(400, 800));
    ASSERT_TRUE(waitUntil([&] { return fixture.page()->layoutShown() == NoteDetailLayout::Narrow; }));
    // The tab chosen before the wide layout has to come back with the narrow one.
    EXPECT_EQ(fixture.page()->tabBar()->currentIndex(), 1);
}

TEST(NoteDetailPage, NonNumericIdShowsTheErrorPage)
{
    NoteDetailFixture fixture;
    fixture.open("/community/note/abc");
    // Checked before any waiting, so the page must not appear even for a moment on the way to the
    // error page.
    EXPECT_EQ(fixture.page(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return fixture.f.find<RouteErrorPage>() != nullptr; }));
}

TEST(NoteDetailPage, FailedLoadShowsItsError)
{
    // Both a wide and a narrow window, since the way back has to be there in either layout.
    for (const QSize size : { QSize(1440, 900), QSize(400, 800) }) {
        NoteDetailFixture fixture(detailNote(), "FREE", size);
        fixture.f.answer("GET", "/api/discuss/notes/42", Json { { "code", 500 }, { "message", "boom" } });
        // Opens the community page first and pushes the note on top of it, so that the back link
        // has a page to return to.
        fixture.f.go(s("/community"));
        fixture.f.harness().settle();
        fixture.f.harness().router().push(s("/community/note/42"));
        ASSERT_TRUE(waitUntil([&] { return fixture.page() && fixture.page()->bodyState() == s("failed"); }));
        EXPECT_EQ(fixture.page()->failureLabel()->text(), s("加载失败：UnknownFailure: boom"));
        // Only the body is replaced: the way back stays.
        auto* back = fixture.page()->findChild<QPushButton*>(s("noteBackLink"));
        ASSERT_NE(back, nullptr) << size.width();
        ASSERT_TRUE(back->isVisibleTo(fixture.page())) << size.width();
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return fixture.page() == nullptr; })) << size.width();
    }
}

TEST(NoteDetailPage, FreeNoteShowsItsTextWithCards)
{
    NoteDetailFixture fixture;
    fixture.open();
    ASSERT_TRUE(fixture.showsNote());
    NoteContentArea* area = fixture.content();
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->isLocked());
    ASSERT_NE(area->markdown(), nullptr);
    // Just the part between the ":::" lines becomes a card; the headings and paragraphs around it
    // stay ordinary text.
    ASSERT_EQ(area->markdown()->cards().size(), 1u);
    CommunityCardView* card = area->markdown()->cards().front();
    EXPECT_EQ(card->title(), s("AI 翻译"));
    // A card starts closed, so its body is looked at after the click on its header.
    EXPECT_FALSE(card->isExpanded());
    QTest::mouseClick(card->header(), Qt::LeftButton);
    EXPECT_TRUE(card->isExpanded());
    ASSERT_NE(card->body(), nullptr);
    EXPECT_EQ(card->body()->markdown(), s("你好世界"));
}

TEST(NoteDetailPage, ViewRuleByViewer)
{
    // A note is locked when it has a price, is not bought and is not the viewer's own; the viewer
    // is user 7. The plan is "FREE" throughout, so membership plays no part in who may read.
    const struct {
        const char* name;
        Json note;
        bool locked;
    } cases[] = {
        { "paid, not bought", detailNote({ { "price", 19.9 } }), true },
        { "paid, bought", detailNote({ { "price", 19.9 }, { "purchased", true } }), false },
        { "paid, own", detailNote({ { "price", 19.9 }, { "userId", 7 } }), false },
        { "free", detailNote(), false },
    };
    for (const auto& c : cases) {
        NoteDetailFixture fixture(c.note, "FREE");
        fixture.open();
        ASSERT_TRUE(fixture.showsNote()) << c.name;
        EXPECT_EQ(fixture.content()->isLocked(), c.locked) << c.name;
        // A locked note has no text view at all, so its content is not merely hidden, and the
        // purchase button is there just while it is locked.
        EXPECT_EQ(fixture.content()->markdown() == nullptr, c.locked) << c.name;
        EXPECT_EQ(fixture.content()->purchaseButton() != nullptr, c.locked) << c.name;
    }
}

TEST(NoteDetailPage, PurchaseButtonFollowsMembership)
{
    NoteDetailFixture member(detailNote({ { "price", 19.9 } }), "MEMBER");
    member.open();
    ASSERT_TRUE(member.showsNote());
    ASSERT_TRUE(member.membershipSettled());
    QPushButton* buy = member.content()->purchaseButton();
    ASSERT_TRUE(waitUntil([&] { return buy->isEnabled(); }));
    // The price is shown with two decimals: 19.9 reads 19.90.
    EXPECT_EQ(buy->text(), s("购买解锁全部笔记 ¥19.90"));

    NoteDetailFixture other(detailNote({ { "price", 19.9 } }), "FREE");
    other.open();
    ASSERT_TRUE(other.showsNote());
    ASSERT_TRUE(waitUntil([&] { return other.f.requests("/api/member/status") > 0; }));
    // The request having been sent does not mean its answer has been handled. Without settling,
    // the texts below could be those from before the plan was known.
    other.f.harness().settle();
    EXPECT_EQ(other.content()->purchaseButton()->text(), s("开通会员即可购买"));
    EXPECT_FALSE(other.content()->purchaseButton()->isEnabled());
}

// The plan gate is the one of the learner the page was told of: told of another learner, the page
// follows that learner's status as it comes, never the one before's.
TEST(NoteDetailPage, ThePlanGateFollowsTheLearnerThePageWasToldOf)
{
    NoteDetailFixture fixture(detailNote({ { "price", 19.9 } }), "FREE");
    fixture.open();
    ASSERT_TRUE(fixture.showsNote());
    // The first learner's status has to be asked for before the switch, or the two counts of 2
    // below would not tell whose requests they are.
    ASSERT_TRUE(waitUntil([&] { return fixture.f.requests("/api/member/status") == 1u; }));
    fixture.f.harness().settle();
    EXPECT_EQ(fixture.content()->purchaseButton()->text(), s("开通会员即可购买"));

    // Holds the second learner's status back, which makes the time between the switch and the
    // answer long enough to look at.
    RouteGate statusGate;
    statusGate.close();
    fixture.f.answer("GET", "/api/member/status", memberStatus("MEMBER"), &statusGate);
    fixture.f.switchSession(otherSession());
    ASSERT_TRUE(waitUntil([&] { return fixture.f.requests("/api/member/status") == 2u; }));
    // The new learner's note is fetched again too, since whether it is bought depends on who asks.
    ASSERT_TRUE(waitUntil([&] { return fixture.f.requests("/api/discuss/notes/42") == 2u; }));
    ASSERT_TRUE(fixture.showsNote());
    fixture.f.harness().settle();
    // With the answer still held, the page must treat the learner as no member.
    EXPECT_FALSE(fixture.page()->state()->isMember());
    statusGate.open();
    ASSERT_TRUE(waitUntil([&] {
        // Looked up again at each turn and checked for null, as the reload may have replaced the
        // button.
        QPushButton* buy = fixture.content()->purchaseButton();
        return buy && buy->isEnabled() && buy->text() == s("购买解锁全部笔记 ¥19.90");
    }));
}

TEST(NoteDetailPage, PurchaseThenPayThenReloadUnlocks)
{
    // A single note with no content and one item: once unlocked, the text on show has to come from
    // that item.
    NoteDetailFixture fixture(
        detailNote({ { "price", 19.9 }, { "items", detailItems(1) }, { "content", "" } }), "MEMBER");
    fixture.f.answer("POST", "/api/discuss/notes/42/purchase", ok({ { "id", 5 } }));
    fixture.f.answer("POST", "/api/discuss/notes/42/pay", ok(nullptr));
    fixture.open();
    ASSERT_TRUE(fixture.showsNote());
    ASSERT_TRUE(fixture.membershipSettled());
    // Locked: nothing of the items is fetched.
    fixture.f.harness().settle();
    EXPECT_TRUE(fixture.publicDocRequests().empty());
    // Given after the first load, so the note is locked at first and bought when the page loads it
    // again.
    fixture.f.answer("GET", "/api/discuss/notes/42",
        ok(detailNote({ { "price", 19.9 }, { "items", detailItems(1) }, { "content", "" }, { "purchased", true } })));
    QPushButton* buy = fixture.content()->purchaseButton();
    ASSERT_TRUE(waitUntil([&] { return buy->isEnabled(); }));
    QTest::mouseClick(buy, Qt::LeftButton);
    // One press runs the whole chain, and this message comes at its end, so the order of requests
    // is complete when it is read.
    ASSERT_TRUE(waitUntil([&] { return fixture.f.snackBar() == s("购买成功，已解锁"); }));
    std::vector<std::string> order;
    for (const StubRequest& request : fixture.f.stub.requests()) {
        if (request.method == "POST") {
            // Takes the target and not the path, because the payment channel is in the query.
            order.push_back(request.target);
        }
    }
    EXPECT_EQ(order,
        (std::vector<std::string> { "/api/discuss/notes/42/purchase", "/api/discuss/notes/42/pay?channel=WECHAT" }));
    // Exactly two: the first load and the one after the payment.
    EXPECT_EQ(fixture.f.requests("/api/discuss/notes/42"), 2u);
    // The comments load again alongside the note, and need not have arrived before it.
    EXPECT_TRUE(waitUntil([&] { return fixture.f.requests("/api/discuss/notes/42/posts") == 2u; }));
    ASSERT_TRUE(fixture.showsNote());
    EXPECT_FALSE(fixture.content()->isLocked());
    // The single note without text of its own shows its one item open.
    ASSERT_TRUE(waitUntil([&] {
        return fixture.content() && !fixture.content()->items().empty()
            && fixture.content()->items().front()->contentState() == s("content");
    }));
    EXPECT_EQ(fixture.content()->items().front()->shownText(), s("Text of doc1"));
}

TEST(NoteDetailPage, RefusedOrUnconfirmedPaymentKeepsTheNoteLocked)
{
    // In the second case the payment is answered with success, but the note when loaded again is
    // still not bought. What unlocks the page is the note as the service gives it, not the reply
    // to the payment.
    const struct {
        const char* name;
        Json payReply;
        const char* snack;
    } cases[] = {
        { "refused", Json { { "code", 500 }, { "message", "余额不足" } }, "购买失败：UnknownFailure: 余额不足" },
        { "not confirmed", ok(nullptr), "支付尚未确认，内容暂未解锁，请稍后再打开本页查看" },
    };
    for (const auto& c : cases) {
        NoteDetailFixture fixture(detailNote({ { "price", 9.9 } }), "MEMBER");
        fixture.f.answer("POST", "/api/discuss/notes/42/purchase", ok({ { "id", 5 } }));
        fixture.f.answer("POST", "/api/discuss/notes/42/pay", c.payReply);
        fixture.open();
        ASSERT_TRUE(fixture.showsNote()) << c.name;
        ASSERT_TRUE(fixture.membershipSettled()) << c.name;
        QPushButton* buy = fixture.content()->purchaseButton();
        ASSERT_TRUE(waitUntil([&] { return buy->isEnabled(); })) << c.name;
        QTest::mouseClick(buy, Qt::LeftButton);
        // Checked straight after the click: the button has to go off before any answer arrives.
        EXPECT_FALSE(buy->isEnabled()) << c.name;
        // A second press while it runs orders nothing more.
        fixture.page()->state()->purchase();
        ASSERT_TRUE(waitUntil([&] { return fixture.f.snackBar() == s(c.snack); })) << c.name;
        EXPECT_EQ(fixture.f.requests("/api/discuss/notes/42/purchase"), 1u) << c.name;
        ASSERT_TRUE(fixture.showsNote()) << c.name;
        EXPECT_TRUE(fixture.content()->isLocked()) << c.name;
        // Once the attempt is over the learner can try again.
        EXPECT_TRUE(waitUntil([&] { return fixture.content()->purchaseButton()->isEnabled(); })) << c.name;
    }
}

TEST(NoteDetailPage, CollectionItemsPreloadOnlyWhenViewable)
{
    // Free, so both items may be viewed and their texts are fetched before either is opened.
    NoteDetailFixture open(detailNote({ { "noteType", "PACKAGE" }, { "content", "" }, { "items", detailItems(2) } }));
    open.open();
    ASSERT_TRUE(open.showsNote());
    ASSERT_TRUE(waitUntil([&] { return open.publicDocRequests().size() == 2; }));
    // Opening a preloaded item asks nothing more; opening another closes the first.
    NoteCollectionItem* first = open.content()->items().at(0);
    NoteCollectionItem* second = open.content()->items().at(1);
    // Waits for the page to hold the second text, not just for its request, since an item opened
    // earlier could still be loading.
    ASSERT_TRUE(waitUntil([&] {
        return open.page()->state()->itemContent(s("doc2")).has_value()
            && !open.page()->state()->itemContent(s("doc2"))->loading;
    }));
    QTest::mouseClick(first->row(), Qt::LeftButton);
    // No wait here: a text that was fetched ahead shows with the click itself.
    EXPECT_EQ(first->contentState(), s("content"));
    QTest::mouseClick(second->row(), Qt::LeftButton);
    // Opening the second item closed the first.
    EXPECT_EQ(first->contentState(), s("none"));
    EXPECT_EQ(second->shownText(), s("Text of doc2"));
    EXPECT_EQ(open.publicDocRequests().size(), 2u);

    NoteDetailFixture locked(detailNote({ { "noteType", "PACKAGE" }, { "price", 5 }, { "items", detailItems(2) } }));
    locked.open();
    ASSERT_TRUE(locked.showsNote());
    // That nothing is fetched cannot be waited for, so the page is given time in which a fetch
    // would have shown.
    locked.f.harness().settle(10);
    EXPECT_TRUE(locked.publicDocRequests().empty());
    EXPECT_TRUE(locked.content()->items().empty());
}

TEST(NoteDetailPage, FailedItemShowsItsTextAndIsNotAskedAgain)
{
    NoteDetailFixture fixture(detailNote({ { "noteType", "PACKAGE" }, { "items", detailItems(1) } }));
    // Replaces the fixture's answer for this document before the page opens, so the fetch made
    // ahead of the click is the one that fails.
    fixture.f.answer("GET", "/api/library/doc1/public", Json { { "code", 404 }, { "message", "gone" } });
    fixture.open();
    ASSERT_TRUE(fixture.showsNote());
    NoteCollectionItem* item = fixture.content()->items().at(0);
    QTest::mouseClick(item->row(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return item->contentState() == s("content"); }));
    EXPECT_EQ(item->shownText(), s("无法加载内容"));
    // Closes the item and opens it again. The failed text is kept like a loaded one, so the count
    // stays at 1.
    QTest::mouseClick(item->row(), Qt::LeftButton);
    QTest::mouseClick(item->row(), Qt::LeftButton);
    EXPECT_EQ(fixture.publicDocRequests().size(), 1u);
}

TEST(NoteDetailPage, AddToLibraryReportsWhatWasAdded)
{
    NoteDetailFixture fixture(detailNote({ { "noteType", "PACKAGE" }, { "items", detailItems(3) } }));
    // The middle document fails, which shows that the copying goes on to the third and that the
    // message names the one left out.
    fixture.f.answer("POST", "/api/library/doc2/copy", Json { { "code", 500 }, { "message", "no" } });
    fixture.open();
    ASSERT_TRUE(fixture.showsNote());
    LibraryAddButton* add = fixture.content()->addButton();
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_TRUE(add->isBusy());
    // Busy: a second start copies nothing twice.
    fixture.page()->state()->addToLibrary();
    ASSERT_TRUE(waitUntil([&] { return fixture.f.snackBar() == s("已添加 2 篇，1 篇添加失败：Doc 2"); }));
    std::vector<std::string> copies;
    // Each document is copied once and in the note's order, despite the second start above.
    for (const StubRequest& request : fixture.f.stub.requests()) {
        if (request.path.ends_with("/copy")) {
            copies.push_back(request.path);
        }
    }
    EXPECT_EQ(copies,
        (std::vector<std::string> { "/api/library/doc1/copy", "/api/library/doc2/copy", "/api/library/doc3/copy" }));
    // Two of three copies are enough for both buttons to say it was added; they turn back after
    // two seconds on the fake clock.
    EXPECT_EQ(add->text(), s("已添加"));
    EXPECT_FALSE(add->isEnabled());
    auto* import = fixture.page()->findChild<LibraryAddButton*>(s("noteImportButton"));
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->text(), s("已导入"));
    fixture.f.clock->advance(std::chrono::milliseconds(2000));
    ASSERT_TRUE(waitUntil([&] { return add->text() == s("添加到我的笔记库"); }));
    EXPECT_TRUE(add->isEnabled());
}

TEST(NoteDetailPage, AnEarlierAddsTimerLeavesALaterAddShown)
{
    NoteDetailFixture fixture(detailNote({ { "noteType", "PACKAGE" }, { "items", detailItems(1) } }));
    fixture.open();
    ASSERT_TRUE(fixture.showsNote());
    NoteDetailState* state = fixture.page()->state();
    LibraryAddButton* add = fixture.content()->addButton();
    ASSERT_NE(add, nullptr);
    // The request count alone would be met before the answer is in, so the run must also have
    // ended and set its flag.
    auto addedAfter = [&](size_t copies) {
        return waitUntil([&] {
            return fixture.f.requests("/api/library/doc1/copy") == copies && !state->addingToLibrary()
                && state->addedToLibrary();
        });
    };
    // Calls the state directly, because the button is disabled while it says that the note was
    // added.
    state->addToLibrary();
    ASSERT_TRUE(addedAfter(1));
    // The second add starts one second after the first. The first timer is due at 2000 ms and must
    // leave the flag alone; the second is due at 3000 ms and clears it.
    fixture.f.clock->advance(std::chrono::milliseconds(1000));
    state->addToLibrary();
    ASSERT_TRUE(addedAfter(2));
    // The first run's two seconds end; the second run's "已添加" stays for its own two.
    fixture.f.clock->advance(std::chrono::milliseconds(1000));
    EXPECT_TRUE(state->addedToLibrary());
    EXPECT_EQ(add->text(), s("已添加"));
    fixture.f.clock->advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(state->addedToLibrary());
    EXPECT_EQ(add->text(), s("添加到我的笔记库"));
}

TEST(NoteDetailPage, AnAddWhoseCopiesAllFailShowsNothingAdded)
{
    NoteDetailFixture fixture(detailNote({ { "noteType", "PACKAGE" }, { "items", detailItems(1) } }));
    fixture.f.answer("POST", "/api/library/doc1/copy", Json { { "code", 500 }, { "message", "no" } });
    fixture.open();
    ASSERT_TRUE(fixture.showsNote());
    LibraryAddButton* add = fixture.content()->addButton();
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return fixture.f.snackBar() == s("添加失败：1 篇文档均未能添加"); }));
    // With no copy made the button returns to its first text at once; no clock is advanced here.
    EXPECT_EQ(add->text(), s("添加到我的笔记库"));
    auto* import = fixture.page()->findChild<LibraryAddButton*>(s("noteImportButton"));
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->text(), s("导入笔记中心"));
}

TEST(NoteDetailPage, TheReplyBeingWrittenSurvivesAReloadAndALayoutSwitch)
{
    // Priced and with a member's plan, so that a purchase can make the page reload in the middle
    // of the test, and narrow, so that widening it changes the layout.
    NoteDetailFixture fixture(detailNote({ { "price", 19.9 } }), "MEMBER", QSize(400, 800));
    fixture.f.answer("POST", "/api/discuss/notes/42/purchase", ok({ { "id", 5 } }));
    fixture.f.answer("POST", "/api/discuss/notes/42/pay", ok(nullptr));
    fixture.open("/community/note/42?tab=comments");
    ASSERT_TRUE(fixture.showsNote());
    ASSERT_TRUE(fixture.membershipSettled());
    ASSERT_TRUE(fixture.commentsShown());
    fixture.f.harness().settle();
    // sortButton(true) is the popular order and sortButton(false) the latest one.
    QTest::mouseClick(fixture.comments()->sortButton(true), Qt::LeftButton);
    ASSERT_TRUE(fixture.commentsShown());
    fixture.f.harness().settle();
    // Answers the reply under the second comment, written by user 9, which is the name the target
    // line has to keep.
    QTest::mouseClick(fixture.comments()->cards().at(1)->replies().front()->action(s("回复")), Qt::LeftButton);
    fixture.comments()->input()->setPlainText(s("half a reply"));
    // Takes the column afresh at each call, since the one before may be gone after a switch or a
    // reload. An ASSERT in here leaves just this function, and the test goes on.
    auto keeps = [&](const char* when) {
        ASSERT_TRUE(fixture.commentsShown()) << when;
        NoteCommentsColumn* column = fixture.comments();
        EXPECT_EQ(column->input()->toPlainText(), s("half a reply")) << when;
        EXPECT_EQ(column->targetLabel()->text(), s("回复 @user9")) << when;
        EXPECT_TRUE(column->sendButton()->isEnabled()) << when;
        EXPECT_EQ(fixture.page()->comments()->sort(), NoteCommentsState::kHot) << when;
        EXPECT_TRUE(column->sortButton(true)->font().bold()) << when;
        // The newest comment request is the one that counts: a reload that fell back to the first
        // order would show here, even with the button still bold.
        EXPECT_EQ(fixture.f.stub.requestsTo("/api/discuss/notes/42/posts").back().param("sort").value_or(""), "hot")
            << when;
    };

    fixture.f.harness().resize(QSize(1440, 900));
    ASSERT_TRUE(waitUntil([&] { return fixture.page()->layoutShown() == NoteDetailLayout::ThreeColumns; }));
    keeps("wide");

    // A purchase loads the note and its comments again.
    fixture.f.answer("GET", "/api/discuss/notes/42", ok(detailNote({ { "price", 19.9 }, { "purchased", true } })));
    QPushButton* buy = fixture.content()->purchaseButton();
    ASSERT_NE(buy, nullptr);
    ASSERT_TRUE(waitUntil([&] { return buy->isEnabled(); }));
    // Starts the purchase while the reply stands unsent, so the note and its comments load again
    // underneath it.
    QTest::mouseClick(buy, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return fixture.f.snackBar() == s("购买成功，已解锁"); }));
    ASSERT_TRUE(fixture.showsNote());
    EXPECT_FALSE(fixture.content()->isLocked());
    keeps("reloaded");

    // Back to the first layout, so the text has now gone through two switches and one reload.
    fixture.f.harness().resize(QSize(400, 800));
    ASSERT_TRUE(waitUntil([&] { return fixture.page()->layoutShown() == NoteDetailLayout::Narrow; }));
    keeps("narrow again");
}

TEST(NoteDetailPage, ADocumentNameWithAnAmpersandKeepsItOnItsSourceButton)
{
    Json items = Json::array({ Json { { "libraryDocId", "doc1" }, { "docName", "A&B" }, { "sortOrder", 1 } } });
    NoteDetailFixture fixture(detailNote({ { "noteType", "PACKAGE" }, { "items", items } }));
    fixture.open();
    ASSERT_TRUE(fixture.showsNote());
    // The sources are looked for in the left column, so the test first makes sure the layout has
    // three.
    ASSERT_EQ(fixture.page()->layoutShown(), NoteDetailLayout::ThreeColumns);
    QWidget* left = fixture.page()->findChild<QWidget*>(s("noteLeftColumn"));
    ASSERT_NE(left, nullptr);
    QPushButton* source = nullptr;
    for (QPushButton* button : left->findChildren<QPushButton*>()) {
        // Searches for the B alone, so the button is found whether or not its ampersand is
        // doubled, and the check on its text can say which it is.
        if (button->text().contains(QLatin1Char('B'))) {
            source = button;
        }
    }
    ASSERT_NE(source, nullptr);
    // Shown as written ("&&" draws one "&"), and no Alt shortcut made of it.
    EXPECT_EQ(source->text(), s("A&&B"));
    // Qt reads a single "&" as the mark of a shortcut key, so a bare "A&B" would give Alt+B and
    // lose its ampersand on screen.
    EXPECT_TRUE(QKeySequence::mnemonic(source->text()).isEmpty());
    EXPECT_TRUE(source->shortcut().isEmpty());
}

TEST(NoteDetailPage, AddToLibraryWithoutItemsOrLockedSaysSo)
{
    // Two different refusals: a note without documents has nothing to copy, and a locked one has a
    // document that may not be copied yet. Neither may send a copy request or change the button.
    const struct {
        const char* name;
        Json note;
        const char* snack;
    } cases[] = {
        { "no items", detailNote(), "该笔记没有可添加的文档" },
        { "locked", detailNote({ { "price", 3 }, { "items", detailItems(1) } }), "请先购买该笔记后再添加到我的笔记库" },
    };
    for (const auto& c : cases) {
        NoteDetailFixture fixture(c.note);
        fixture.open();
        ASSERT_TRUE(fixture.showsNote()) << c.name;
        auto* import = fixture.page()->findChild<LibraryAddButton*>(s("noteImportButton"));
        ASSERT_NE(import, nullptr) << c.name;
        QTest::mouseClick(import, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return fixture.f.snackBar() == s(c.snack); })) << c.name;
        EXPECT_EQ(import->text(), s("导入笔记中心")) << c.name;
        EXPECT_EQ(fixture.f.requests("/api/library/doc1/copy"), 0u) << c.name;
    }
}

TEST(NoteDetailPage, CommentRightsByRole)
{
    const struct {
        const char* name;
        const char* plan;
        // The viewer is user 7, so an author of 7 makes the viewer the note's own author. That
        // alone allows deleting the comments of others; membership does not.
        qint64 author;
        bool member;
        // Whether "删除" shows on the viewer's own comment (1, by 7) and on another's (2, by 9).
        bool deleteOwn;
        bool deleteOther;
    } cases[] = {
        { "member", "MEMBER", 100, true, true, false },
        { "not a member", "FREE", 100, false, true, false },
        { "author, not a member", "FREE", 7, false, true, true },
    };
    for (const auto& c : cases) {
        NoteDetailFixture fixture(detailNote({ { "userId", c.author } }), c.plan);
        fixture.open();
        ASSERT_TRUE(fixture.showsNote()) << c.name;
        // membershipSettled() would time out for a learner who is no member, so those cases wait
        // for the status request and rely on the settle further down.
        if (c.member) {
            ASSERT_TRUE(fixture.membershipSettled()) << c.name;
        } else {
            ASSERT_TRUE(waitUntil([&] { return fixture.f.requests("/api/member/status") > 0; })) << c.name;
        }
        ASSERT_TRUE(fixture.commentsShown()) << c.name;
        fixture.f.harness().settle();
        const auto& cards = fixture.comments()->cards();
        ASSERT_EQ(cards.size(), 2u) << c.name;
        CommentCard* own = cards.at(0);
        CommentCard* other = cards.at(1);
        // Replying, quoting and reporting take a membership, while deleting one's own comment does
        // not.
        EXPECT_EQ(own->action(s("回复")) != nullptr, c.member) << c.name;
        EXPECT_EQ(own->action(s("引用")) != nullptr, c.member) << c.name;
        EXPECT_EQ(own->action(s("举报")) != nullptr, c.member) << c.name;
        EXPECT_EQ(own->action(s("删除")) != nullptr, c.deleteOwn) << c.name;
        EXPECT_EQ(other->action(s("删除")) != nullptr, c.deleteOther) << c.name;
        ASSERT_EQ(other->replies().size(), 1u) << c.name;
        CommentCard* reply = other->replies().front();
        // A reply offers no quoting to anyone, members included.
        EXPECT_EQ(reply->action(s("引用")), nullptr) << c.name;
        // The reply is by user 9 as well, so the right to delete it is the same as for the comment
        // above it.
        EXPECT_EQ(reply->action(s("删除")) != nullptr, c.deleteOther) << c.name;
        EXPECT_TRUE(reply->headLine()->text().contains(s("#1-3"))) << c.name;
        EXPECT_EQ(own->likeChip()->text(), s("2")) << c.name;
        EXPECT_EQ(own->headLine()->text(), s("user7  #1  1小时前")) << c.name;
    }
}

TEST(NoteDetailPage, CommentBodiesForNoteAnswerAndQuote)
{
    NoteDetailFixture fixture(detailNote(), "MEMBER");
    fixture.f.answer("POST", "/api/discuss/notes/42/posts", ok(detailPost(10, 7)));
    fixture.open();
    ASSERT_TRUE(fixture.showsNote());
    ASSERT_TRUE(fixture.membershipSettled());
    ASSERT_TRUE(fixture.commentsShown());
    // Sends one comment and waits until the field is empty and the list is back. The cards may be
    // new ones after that, so the test fetches them again each time.
    auto send = [&](const char* text) {
        NoteCommentsColumn* column = fixture.comments();
        column->input()->setPlainText(s(text));
        EXPECT_TRUE(column->sendButton()->isEnabled());
        QTest::mouseClick(column->sendButton(), Qt::LeftButton);
        // Goes off with the click itself, before the service has answered.
        EXPECT_FALSE(column->sendButton()->isEnabled());
        EXPECT_TRUE(waitUntil([&] { return fixture.commentsShown() && column->input()->toPlainText().isEmpty(); }));
    };
    // A blank text sends nothing.
    fixture.comments()->input()->setPlainText(s("   "));
    EXPECT_FALSE(fixture.comments()->sendButton()->isEnabled());

    // The spaces at both ends must be gone in the body that is sent.
    send("  on the note ");
    ASSERT_TRUE(fixture.commentsShown());
    fixture.f.harness().settle();
    // Answering a reply names that reply as the parent, 3, and not the comment 2 it stands under.
    QTest::mouseClick(fixture.comments()->cards().at(1)->replies().front()->action(s("回复")), Qt::LeftButton);
    EXPECT_EQ(fixture.comments()->targetLabel()->text(), s("回复 @user9"));
    send("an answer");
    ASSERT_TRUE(fixture.commentsShown());
    fixture.f.harness().settle();
    QTest::mouseClick(fixture.comments()->cards().at(0)->action(s("引用")), Qt::LeftButton);
    EXPECT_EQ(fixture.comments()->targetLabel()->text(), s("引用 @user7"));
    send("a quote");

    std::vector<Json> bodies;
    // Loading the list uses the same path, so the requests are sorted out by their method.
    for (const StubRequest& request : fixture.f.stub.requestsTo("/api/discuss/notes/42/posts")) {
        if (request.method == "POST") {
            bodies.push_back(request.json());
        }
    }
    ASSERT_EQ(bodies.size(), 3u);
    // Comparing the whole text also catches keys that should not be there: a plain comment has no
    // parent, and an answer no quoted content.
    EXPECT_EQ(bodies[0].dump(), Json({ { "content", "on the note" } }).dump());
    EXPECT_EQ(
        bodies[1].dump(), Json({ { "parentId", 3 }, { "content", "an answer" }, { "quoteUserName", "user9" } }).dump());
    EXPECT_EQ(bodies[2].dump(),
        Json({ { "parentId", 1 }, { "content", "a quote" }, { "quoteContent", "comment 1" },
                 { "quoteUserName", "user7" } })
            .dump());
    // The stub gives the same note and comments after each post, so the count stays at 3: it
    // follows what the service says and not what was sent.
    EXPECT_EQ(fixture.comments()->countLabel()->text(), s("(3条)"));
}

TEST(NoteDetailPage, DeleteAndReportSucceedOnlyOnTheServiceWord)
{
    NoteDetailFixture fixture(detailNote(), "MEMBER");
    fixture.f.answer("DELETE", "/api/discuss/posts/1", Json { { "code", 403 }, { "message", "forbidden" } });
    fixture.f.answer("POST", "/api/discuss/posts/2/report", ok(nullptr));
    fixture.open();
    ASSERT_TRUE(fixture.showsNote());
    ASSERT_TRUE(fixture.membershipSettled());
    ASSERT_TRUE(fixture.commentsShown());
    fixture.f.harness().settle();

    // The learner's own comment, so deleting it is offered; the refusal comes from the service.
    QTest::mouseClick(fixture.comments()->cards().at(0)->action(s("删除")), Qt::LeftButton);
    AlertDialog* confirm = fixture.f.dialog<AlertDialog>();
    ASSERT_NE(confirm, nullptr);
    // The second button of the dialog is the one that confirms.
    QTest::mouseClick(confirm->button(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return fixture.f.snackBar() == s("删除失败：UnknownFailure: forbidden"); }));

    // Takes the failure message away, so the wait further down sees what the report brings.
    fixture.f.overlays()->clearSnackBars();
    QTest::mouseClick(fixture.comments()->cards().at(1)->action(s("举报")), Qt::LeftButton);
    CommentReportDialog* report = fixture.f.dialog<CommentReportDialog>();
    ASSERT_NE(report, nullptr);
    // A report needs a reason, so it cannot be submitted until one is chosen.
    EXPECT_FALSE(report->submitButton()->isEnabled());
    // Lets the dialog be laid out first, because the click below is placed by the height of the
    // row.
    fixture.f.harness().settle();
    // Aimed at the left end, where a radio button has its indicator; the middle of a wide row can
    // lie outside the part that reacts.
    QTest::mouseClick(report->reason(2), Qt::LeftButton, {}, QPoint(8, report->reason(2)->height() / 2));
    ASSERT_TRUE(report->submitButton()->isEnabled());
    QTest::mouseClick(report->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return fixture.f.snackBar() == s("举报已提交"); }));
    const auto reports = fixture.f.stub.requestsTo("/api/discuss/posts/2/report");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().json().dump(), Json({ { "reason", "不文明用语" } }).dump());
}

TEST(NoteDetailPage, SortToggleAsksForTheOtherOrder)
{
    NoteDetailFixture fixture;
    fixture.open();
    ASSERT_TRUE(fixture.commentsShown());
    fixture.f.harness().settle();
    // The latest order is the one already in use, so this press must ask for nothing. The list at
    // the end then has two entries where three would show a needless load.
    QTest::mouseClick(fixture.comments()->sortButton(false), Qt::LeftButton);
    QTest::mouseClick(fixture.comments()->sortButton(true), Qt::LeftButton);
    ASSERT_TRUE(fixture.commentsShown());
    std::vector<std::string> sorts;
    for (const StubRequest& request : fixture.f.stub.requestsTo("/api/discuss/notes/42/posts")) {
        sorts.push_back(request.param("sort").value_or(""));
    }
    EXPECT_EQ(sorts, (std::vector<std::string> { "latest", "hot" }));
}

TEST(NoteDetailPage, CardPicturesComeFromTheServiceOrigin)
{
    // The picture's address is a bare path, so a request arriving at the stub shows that it was
    // resolved against the service's origin.
    NoteDetailFixture fixture(detailNote({ { "content", ":::card analysis\n![pic](/uploads/a.png)\n:::" } }));
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    fixture.f.stub.on("GET", "/uploads/a.png",
        [png](const StubRequest&) { return StubResponse::text(png.toStdString(), "image/png"); });
    fixture.open();
    ASSERT_TRUE(fixture.showsNote());
    CommunityCardView* card = fixture.content()->markdown()->cards().at(0);
    fixture.f.harness().settle();
    // A closed card must not load its pictures, so nothing is asked for before the click.
    EXPECT_TRUE(fixture.f.stub.requestsTo("/uploads/a.png").empty());
    QTest::mouseClick(card->header(), Qt::LeftButton);
    ASSERT_NE(card->body(), nullptr);
    // An image in a QTextDocument is a fragment with an image format, so the text is walked block
    // by block and fragment by fragment until one is found.
    auto hasPicture = [&] {
        const QTextDocument* document = card->body()->view()->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().isImageFormat()) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(waitUntil(hasPicture));
    // Showing the picture takes a single request, however often the view is drawn while the test
    // waits.
    EXPECT_EQ(fixture.f.stub.requestsTo("/uploads/a.png").size(), 1u);
}
