// The word graph page on the real root view offscreen, signed in as a member, against the loopback
// stub of the service: the start word, queries, generation, sync, the banners and counts, the card
// and its expand.
#include "app/app_router.h"
#include "app/app_theme.h"
#include "app/vellumix_app.h"
#include "features/vocabulary/presentation/graph/force_graph_engine.h"
#include "features/vocabulary/presentation/graph/graph_banner.h"
#include "features/vocabulary/presentation/graph/graph_canvas.h"
#include "features/vocabulary/presentation/graph/graph_legend.h"
#include "features/vocabulary/presentation/graph/graph_node_card.h"
#include "features/vocabulary/presentation/vocabulary_graph_page.h"
#include "shared/widgets/busy_spinner.h"

#include "support/app_harness.h"
#include "support/service_replies.h"
#include "support/service_session.h"
#include "support/service_stub.h"
#include "support/test_environment.h"
#include "support/utf8.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Uses the id as the word too, so a test can tap a node or read its card by one string. Keys in
// extra are written last and replace the basic ones when they share a name.
Json graphPageNode(const std::string& id, const std::string& category, Json extra = Json::object())
{
    Json node { { "id", id }, { "word", id }, { "category", category } };
    for (auto& [key, value] : extra.items()) {
        node[key] = value;
    }
    return node;
}

// A head word and four neighbours, the last node a repeat of the first neighbour's id.
Json graphPageReply(const std::string& head)
{
    // Five nodes arrive but only four have distinct ids, so the tests can tell counts taken from
    // the reply (5) from counts of the shown graph (4). One edge leaves the head and the other
    // points at it, which makes the card look up neighbours in both directions. The derivative has
    // no edge at all.
    return Json {
        { "nodes",
            Json::array({ graphPageNode(head, "main", { { "phonetic", "/x/" }, { "difficulty", 3 } }),
                graphPageNode("glad", "synonym", { { "definition", "高兴的" } }), graphPageNode("sad", "antonym"),
                graphPageNode(head + "ness", "derivative"), graphPageNode("glad", "theme") }) },
        { "edges",
            Json::array({ Json { { "source", head }, { "target", "glad" }, { "relation", "synonym" } },
                Json { { "source", "sad" }, { "target", head }, { "relation", "antonym" } } }) },
    };
}

// Members are destroyed in reverse order, so the storage and the stub, declared first, outlive the
// session and the app built on them. Keep that order when adding members. A test registers its
// stub replies, opens a location, acts through the helpers and then waits, since replies arrive
// through the event loop.
struct GraphPageTest : ::testing::Test {
    TemporaryStorage storage;
    ServiceStub stub;
    // The real client stack signed in as a member: a graph asked without the member's token is
    // refused.
    std::unique_ptr<ServiceSession> service;
    std::unique_ptr<AppHarness> harness;

    // The app goes first, while the session, the stub and the storage it works with still exist.
    ~GraphPageTest() override { harness.reset(); }

    // Returns void because the ASSERT macros need it; a failed one leaves this helper, not the
    // calling test. A test that opens twice resets the harness in between, because the session is
    // replaced here before the new app is built.
    void open(const QString& location, QSize size = QSize(1280, 800))
    {
        // The theme matters only for pictures, so it is applied only when a screenshot directory
        // is set.
        if (!qEnvironmentVariableIsEmpty("KESTRINE_SCREENSHOT_DIR")) {
            AppTheme::light().apply(*qApp);
        }
        service = std::make_unique<ServiceSession>(
            stub, storage.path(QStringLiteral("preferences.ini")), signedInSession());
        // The storage and the fixed member session come first, then the overrides that route the
        // app's client to the stub are moved in behind them.
        std::vector<ProviderOverride> overrides { storage.override(), fixedSession(signedInSession()) };
        for (ProviderOverride& each : service->overrides()) {
            overrides.push_back(std::move(each));
        }
        harness = std::make_unique<AppHarness>(std::move(overrides), size);
        // The book route is entered and settled before the graph location is pushed, so the page
        // opens above another route, not as the first one.
        harness->router().go(QStringLiteral("/vocab"));
        harness->settle();
        harness->router().push(location);
        harness->settle();
        // The other helpers use page() without a null check, so opening does not finish until a
        // visible page is found.
        ASSERT_TRUE(waitUntil([this] { return page() != nullptr; }));
    }
    // What reached the word-graph endpoints (the root view asks for other things too).
    std::vector<StubRequest> graphRequests() const { return stub.requestsUnder("/api/vocabulary"); }
    // Looked up afresh on each call, so no test holds a pointer to a page of an earlier app.
    // Hidden instances are skipped; null means no page is showing.
    VocabularyGraphPage* page()
    {
        for (auto* widget : harness->app().findChildren<VocabularyGraphPage*>()) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    // Says only that nothing runs at this moment. When a request might not have started yet, wait
    // for its count or for its visible effect first, then call this.
    bool idle()
    {
        return waitUntil([this] { return !page()->isBusy(); });
    }
    // Any other word gets an accepted reply with null data, which the page reads as no stored
    // graph. The word and the data are captured by copy because the handler runs after this call
    // has returned. A later call for another word takes over the route.
    void graphFor(const std::string& word, const Json& data)
    {
        stub.on("GET", "/api/vocabulary/graph", [word, data](const StubRequest& request) {
            return StubResponse::json(request.param("word") == word ? okReply(data) : okReply(nullptr));
        });
    }
    // Sets the text without key events, so nothing is submitted until a button is clicked or
    // Return is sent.
    void type(const QString& word) { page()->wordField()->setText(word); }
    // The checks come first because a click sent to a disabled button would be dropped without a
    // sound, and the test would fail later for an unclear reason. Settling does not wait for a
    // reply of the service.
    void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        harness->settle();
    }
    // Taps a node on the canvas where the view shows it.
    void tapNode(const QString& id)
    {
        GraphCanvas* canvas = page()->canvas();
        ForceGraphEngine* engine = page()->engine();
        // Graph coordinates become canvas coordinates by scaling, then shifting. With an offset of
        // (640, 400), a scale of 0.5 and a node at (100, -40), the tap lands at (690, 380). The id
        // must be in the engine, and the position is read right before the tap because the layout
        // may still be moving.
        const QPointF at = canvas->view().offset + engine->positionAt(engine->indexOf(id)) * canvas->view().scale;
        // A gesture that begins and ends with no movement between counts as a tap on the node.
        canvas->beginGesture(at);
        canvas->endGesture();
        harness->settle();
    }
    // Does nothing unless the screenshot directory is set, so ordinary runs write no files.
    void shoot(const QString& name)
    {
        const QByteArray dir = qgetenv("KESTRINE_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            harness->settle();
            harness->app().grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
        }
    }
};

TEST_F(GraphPageTest, WithoutAWordTheEmptyStateAndNoRequest)
{
    open(QStringLiteral("/vocab-graph"));
    EXPECT_TRUE(page()->emptyState()->isVisible());
    EXPECT_EQ(page()->canvas(), nullptr);
    EXPECT_FALSE(page()->errorBanner()->isVisible());
    EXPECT_FALSE(page()->infoBanner()->isVisible());
    EXPECT_FALSE(page()->countsLabel()->isVisible());
    EXPECT_EQ(
        page()->legend()->labels(), (QStringList { s("近义"), s("反义"), s("词根"), s("派生"), s("搭配"), s("主题") }));
    // The button stays enabled with an empty field; the word is checked on the click, as the blank
    // cases below show.
    EXPECT_TRUE(page()->emptyGenerateButton()->isEnabled());
    // Extra rounds of the event loop let a late request show up before the test claims there was
    // none.
    harness->settle(5);
    EXPECT_TRUE(graphRequests().empty());

    // Blank words ask nothing of the service.
    type(QStringLiteral("   "));
    // Generating and querying have their own texts for a blank word, so the second click must
    // replace the message of the first.
    click(page()->emptyGenerateButton());
    EXPECT_EQ(page()->errorBanner()->message(), s("请输入要生成的单词"));
    click(page()->queryButton());
    EXPECT_EQ(page()->errorBanner()->message(), s("请输入要查看的单词"));
    EXPECT_TRUE(graphRequests().empty());
}

TEST_F(GraphPageTest, TheEmptyHintShowsEveryLineAtDesktopAndPhoneSizes)
{
    for (const QSize size : { QSize(1440, 900), QSize(400, 800) }) {
        open(QStringLiteral("/vocab-graph"), size);
        // The hint is found by its exact text; if the wording changes, the pointer stays null and
        // the assertion below stops the test.
        QLabel* hint = nullptr;
        for (QLabel* label : page()->emptyState()->findChildren<QLabel*>()) {
            if (label->text() == s("输入单词后点「AI 生成」，或先从生词本同步节点。")) {
                hint = label;
            }
        }
        ASSERT_NE(hint, nullptr);
        ASSERT_TRUE(hint->isVisible());
        // The label is as high as its lines need at the width it was given.
        EXPECT_GE(hint->height(), hint->heightForWidth(hint->width())) << size.width();
        // The app of this size must be gone before the next open replaces the session it was built
        // with.
        harness.reset();
    }
}

TEST_F(GraphPageTest, TheStartWordIsQueriedAtOnceAndCountsDropTheRepeat)
{
    // Registered before the page opens, because the start word is queried without any click.
    graphFor("happy", graphPageReply("happy"));
    open(QStringLiteral("/vocab-graph?word=happy"));
    EXPECT_EQ(page()->wordField()->text(), QStringLiteral("happy"));
    ASSERT_TRUE(idle());
    const auto requests = stub.requestsTo("/api/vocabulary/graph");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param("word"), "happy");
    // The banner reports the five nodes of the reply, while the counts label reports the four left
    // once the repeated id is dropped.
    EXPECT_EQ(page()->infoBanner()->message(), s("已加载 5 个节点 / 2 条关系"));
    EXPECT_TRUE(page()->infoBanner()->isVisible());
    EXPECT_FALSE(page()->errorBanner()->isVisible());
    EXPECT_EQ(page()->countsLabel()->text(), s("4 节点 · 2 关系"));
    ASSERT_NE(page()->canvas(), nullptr);
    EXPECT_TRUE(page()->canvas()->isVisible());
    EXPECT_FALSE(page()->emptyState()->isVisible());

    // No stored graph for another word: the red text, the graph and the info stay.
    type(QStringLiteral("unknown"));
    QTest::keyClick(page()->wordField(), Qt::Key_Return);
    // The opening query was the first request, so a count of two proves that Return sent its own.
    // Waiting for idle alone could pass before that request began.
    ASSERT_TRUE(waitUntil([this] { return stub.requestsTo("/api/vocabulary/graph").size() == 2; }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(page()->errorBanner()->message(), s("「unknown」还没有已存图谱。可用下方「AI 生成」自动构建关系网络。"));
    EXPECT_EQ(page()->infoBanner()->message(), s("已加载 5 个节点 / 2 条关系"));
    EXPECT_EQ(page()->engine()->nodes().size(), 4);

    // A failing query keeps everything and says why.
    stub.onJson("GET", "/api/vocabulary/graph", Json { { "code", 500 } }, 500);
    click(page()->queryButton());
    // Only the prefix is compared, as the rest of the text comes from the failure itself.
    ASSERT_TRUE(waitUntil([this] { return page()->errorBanner()->message().startsWith(s("加载失败：")); }));
    EXPECT_EQ(page()->engine()->nodes().size(), 4);
}

TEST_F(GraphPageTest, GenerateTrimsTheFieldReportsQuotaAndShowsTheNewGraph)
{
    open(QStringLiteral("/vocab-graph"));
    // The refusal sits in the envelope code while HTTP itself succeeds, so the page has to read
    // the body to find the quota case.
    stub.onJson("POST", "/api/vocabulary/graph/generate", Json { { "code", 402 }, { "message", "quota" } });
    type(QStringLiteral("  Happy  "));
    click(page()->generateButton());
    // The trimmed word is written back into the field, and its capital letter is kept.
    EXPECT_EQ(page()->wordField()->text(), QStringLiteral("Happy"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(page()->errorBanner()->message(), s("AI 额度已用完，请升级会员或使用自己的 API Key"));
    EXPECT_EQ(page()->canvas(), nullptr);

    stub.onJson("POST", "/api/vocabulary/graph/generate", okReply(graphPageReply("Happy")));
    click(page()->generateButton());
    ASSERT_TRUE(waitUntil([this] { return page()->canvas() != nullptr; }));
    ASSERT_TRUE(idle());
    // A successful run also takes away the quota message left by the failed one.
    EXPECT_FALSE(page()->errorBanner()->isVisible());
    EXPECT_EQ(page()->infoBanner()->message(), s("已生成「Happy」的关系网络（5 节点 / 2 关系）"));
    EXPECT_EQ(page()->countsLabel()->text(), s("4 节点 · 2 关系"));
    const auto requests = stub.requestsTo("/api/vocabulary/graph/generate");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].param("word"), "Happy");

    // A generated graph without nodes empties the engine, and the empty state comes back.
    stub.onJson("POST", "/api/vocabulary/graph/generate", okReply(Json { { "nodes", Json::array() } }));
    click(page()->generateButton());
    // The canvas exists only while the engine has nodes, so its removal is the sign that the empty
    // reply was applied.
    ASSERT_TRUE(waitUntil([this] { return page()->canvas() == nullptr; }));
    EXPECT_TRUE(page()->emptyState()->isVisible());
    EXPECT_FALSE(page()->countsLabel()->isVisible());
}

TEST_F(GraphPageTest, SyncWithAnEmptyFieldSendsOnlyTheSyncAndFailuresSaySo)
{
    stub.onJson("POST", "/api/vocabulary/graph/sync", okReply(nullptr));
    open(QStringLiteral("/vocab-graph"));
    click(page()->syncButton());
    ASSERT_TRUE(idle());
    EXPECT_EQ(page()->infoBanner()->message(), s("已把生词本同步为图谱节点；用「AI 生成」即可补上关系边。"));
    // Counts everything under the vocabulary path, so a stray graph query for the empty word would
    // show here.
    ASSERT_EQ(graphRequests().size(), 1u);
    EXPECT_EQ(graphRequests()[0].path, "/api/vocabulary/graph/sync");

    // With a word, the stored graph is queried after the sync, and the sync text wins the info.
    graphFor("happy", graphPageReply("happy"));
    type(QStringLiteral("happy"));
    click(page()->syncButton());
    // The canvas shows that the follow-up query was answered, and the busy check that the whole
    // sync has ended; the info text is final only then.
    ASSERT_TRUE(waitUntil([this] { return page()->canvas() != nullptr && !page()->isBusy(); }));
    EXPECT_EQ(stub.requestsTo("/api/vocabulary/graph").size(), 1u);
    EXPECT_EQ(page()->infoBanner()->message(), s("已把生词本同步为图谱节点；用「AI 生成」即可补上关系边。"));

    stub.onJson("POST", "/api/vocabulary/graph/sync", Json { { "code", 500 } }, 500);
    click(page()->syncButton());
    ASSERT_TRUE(waitUntil([this] { return page()->errorBanner()->message().startsWith(s("同步失败：")); }));
    ASSERT_TRUE(idle());
    // A failed sync stops before the follow-up query: the count is still the one from the
    // successful sync, although the field holds a word.
    EXPECT_EQ(stub.requestsTo("/api/vocabulary/graph").size(), 1u);
}

TEST_F(GraphPageTest, EnterQueriesWhileBusyAndButtonsWait)
{
    // The generate reply is held back, which keeps the page busy for the checks below.
    stub.stall("POST", "/api/vocabulary/graph/generate");
    graphFor("happy", graphPageReply("happy"));
    open(QStringLiteral("/vocab-graph"));
    type(QStringLiteral("happy"));
    click(page()->generateButton());
    ASSERT_TRUE(page()->isBusy());
    EXPECT_FALSE(page()->generateButton()->isEnabled());
    EXPECT_FALSE(page()->queryButton()->isEnabled());
    EXPECT_FALSE(page()->syncButton()->isEnabled());
    EXPECT_TRUE(page()->busySpinner()->isVisible());
    EXPECT_TRUE(page()->wordField()->isEnabled());
    QTest::keyClick(page()->wordField(), Qt::Key_Return);
    // Generate is still unanswered, so this graph can only come from the query sent by Return. The
    // field stays usable while the three buttons wait.
    ASSERT_TRUE(waitUntil([this] { return page()->canvas() != nullptr; }));
    EXPECT_EQ(stub.requestsTo("/api/vocabulary/graph").size(), 1u);
}

TEST_F(GraphPageTest, TheCardItsRelatedWordsExpandAndReset)
{
    graphFor("happy", graphPageReply("happy"));
    open(QStringLiteral("/vocab-graph?word=happy"));
    ASSERT_TRUE(waitUntil([this] { return page()->canvas() != nullptr && !page()->isBusy(); }));
    // The tap is computed from the canvas view, so the canvas needs its laid-out size first.
    ASSERT_TRUE(waitUntil([this] { return page()->canvas()->width() > 0; }));
    page()->engine()->step();

    tapNode(QStringLiteral("happy"));
    ASSERT_TRUE(page()->selected());
    EXPECT_EQ(page()->selected()->id, QStringLiteral("happy"));
    GraphNodeCard* card = page()->nodeCard();
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->wordText(), QStringLiteral("happy"));
    EXPECT_TRUE(card->lines().contains(s("音标：/x/")));
    EXPECT_TRUE(card->lines().contains(s("难度 L3")));
    EXPECT_TRUE(card->lines().contains(s("相关")));
    // Two edges touch the head, one in each direction, and both give a button. The derivative node
    // has no edge and gets none.
    ASSERT_EQ(card->relatedButtons().size(), 2u);
    EXPECT_EQ(card->relatedButtons()[0]->text(), s("近义: glad"));
    EXPECT_EQ(card->relatedButtons()[1]->text(), s("反义: sad"));
    shoot(QStringLiteral("graph-card"));
    // The card's white ground is painted over the canvas.
    const QPoint inside = card->mapTo(&harness->app(), QPoint(3, card->height() / 2));
    EXPECT_EQ(harness->app().grab().toImage().pixel(inside), 0xFFFFFFFFu);

    // A chip moves the card to the neighbour.
    click(card->relatedButtons()[0]);
    EXPECT_EQ(page()->selected()->id, QStringLiteral("glad"));
    EXPECT_EQ(card->wordText(), QStringLiteral("glad"));
    EXPECT_TRUE(card->lines().contains(s("高兴的")));

    // Expand queries the neighbour, closes the card and replaces the graph.
    graphFor("glad", graphPageReply("glad"));
    click(card->expandButton());
    EXPECT_EQ(page()->wordField()->text(), QStringLiteral("glad"));
    EXPECT_FALSE(page()->selected());
    EXPECT_FALSE(card->isVisible());
    ASSERT_TRUE(idle());
    EXPECT_EQ(stub.requestsTo("/api/vocabulary/graph").back().param("word"), "glad");
    EXPECT_EQ(page()->engine()->nodes().front().id, QStringLiteral("glad"));
    // With "glad" as the head, the reply's synonym and theme nodes repeat the head's id, so five
    // nodes shrink to glad, sad and gladness.
    EXPECT_EQ(page()->engine()->nodes().size(), 3);

    // "清空" closes the card and removes the banners; the graph and its view stay.
    tapNode(QStringLiteral("sad"));
    ASSERT_TRUE(page()->selected());
    // A blank query is the quick way to raise the error banner without touching the graph or
    // sending a request.
    type(QStringLiteral(" "));
    click(page()->queryButton());
    EXPECT_TRUE(page()->errorBanner()->isVisible());
    const GraphView view = page()->canvas()->view();
    click(page()->resetButton());
    EXPECT_FALSE(page()->selected());
    EXPECT_FALSE(page()->errorBanner()->isVisible());
    EXPECT_FALSE(page()->infoBanner()->isVisible());
    EXPECT_EQ(page()->engine()->nodes().size(), 3);
    EXPECT_EQ(page()->canvas()->view().scale, view.scale);
}

// A head word with 39 neighbours of all six relations, for the pictures of a settled graph.
Json graphPageForty()
{
    static const char* relations[] = { "synonym", "antonym", "root", "derivative", "collocation", "theme" };
    Json nodes = Json::array({ graphPageNode("light", "main", { { "difficulty", 2 } }) });
    Json edges = Json::array();
    // Words 0 to 11 hang on the head and the rest on one of those twelve: i = 12 joins word0 and i
    // = 38 joins word2. Each word has one incoming edge, which gives 39 edges for 40 nodes.
    // Relation and difficulty both cycle with i % 6, so word 7 is an antonym of difficulty 2.
    for (int i = 0; i < 39; ++i) {
        const std::string word = "word" + std::to_string(i);
        const std::string relation = relations[i % 6];
        nodes.push_back(graphPageNode(word, relation, { { "difficulty", 1 + i % 6 } }));
        edges.push_back(Json { { "source", i < 12 ? std::string("light") : "word" + std::to_string(i % 12) },
            { "target", word }, { "relation", relation } });
    }
    return Json { { "nodes", nodes }, { "edges", edges } };
}

TEST_F(GraphPageTest, ASettledGraphOfFortyNodesAtDesktopAndPhoneSizes)
{
    graphFor("light", graphPageForty());
    for (const QSize size : { QSize(1280, 800), QSize(390, 844) }) {
        open(QStringLiteral("/vocab-graph?word=light"), size);
        ASSERT_TRUE(waitUntil([this] { return page()->canvas() != nullptr && !page()->isBusy(); }));
        ASSERT_TRUE(waitUntil([this] { return page()->canvas()->width() > 0; }));
        ForceGraphEngine* engine = page()->engine();
        int steps = 0;
        // The layout is stepped by hand instead of waiting for the timer. The cap turns a layout
        // that does not come to rest into a failed check, not an endless loop.
        while (engine->isRunning() && steps < 5000) {
            engine->step();
            ++steps;
        }
        EXPECT_FALSE(engine->isRunning());
        EXPECT_EQ(page()->countsLabel()->text(), s("40 节点 · 39 关系"));
        tapNode(QStringLiteral("light"));
        // Only the twelve words tied straight to the head are listed, not those one edge further
        // out.
        EXPECT_EQ(page()->nodeCard()->relatedButtons().size(), 12u);
        // The picture is taken once the canvas has stopped its own ticking, so nothing moves
        // during the grab.
        ASSERT_TRUE(waitUntil([this] { return !page()->canvas()->isTicking(); }));
        shoot(QStringLiteral("graph-%1x%2").arg(size.width()).arg(size.height()));
        harness.reset();
    }
}

} // namespace
} // namespace kestrine::test
