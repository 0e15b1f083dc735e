// The word graph page follows the learner (rows of the switch runner): a graph asked for by Anna
// (queried, generated, or queried again after the sync of her book) whose answer comes after Ben
// signed in is never shown to Ben, and a graph of hers on screen goes when Ben signs in. Ben's own
// query then shows his graph, asked with his token.
#include "sync/account_switch_runner.h"

#include "features/vocabulary/presentation/graph/force_graph_engine.h"
#include "features/vocabulary/presentation/vocabulary_graph_page.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace kestrine::test::graph_switch {

constexpr const char* kGraph = "/api/vocabulary/graph";
constexpr const char* kGenerate = "/api/vocabulary/graph/generate";
constexpr const char* kSync = "/api/vocabulary/graph/sync";

// The graph of each account: its head word and one neighbour, both marked with the account.
Json graphOf(const Holdings& h)
{
    return Json {
        { "nodes",
            Json::array({ { { "id", marked(h, "-happy") }, { "word", marked(h, "-happy") }, { "category", "main" } },
                { { "id", marked(h, "-glad") }, { "word", marked(h, "-glad") }, { "category", "synonym" } } }) },
        { "edges",
            Json::array({ { { "source", marked(h, "-happy") }, { "target", marked(h, "-glad") },
                { "relation", "synonym" } } }) }
    };
}

void serve(SwitchRun& run)
{
    serveBothAccounts(run.stub);
    serveByToken(run.stub, "GET", kGraph, graphOf);
    serveByToken(run.stub, "POST", kGenerate, graphOf);
    serveByToken(run.stub, "POST", kSync, [](const Holdings&) { return Json(nullptr); });
}

std::vector<std::string> shownWords(VocabularyGraphPage* page)
{
    std::vector<std::string> words;
    for (const GraphNode& node : page->engine()->nodes()) {
        words.push_back(node.word.toStdString());
    }
    if (page->info()) {
        words.push_back(page->info()->toStdString());
    }
    if (page->error()) {
        words.push_back(page->error()->toStdString());
    }
    return words;
}

enum class Ask { query, generate, sync, shown };

void start(SwitchRun& run, Ask ask)
{
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    auto* page = screen->place(new VocabularyGraphPage(std::nullopt, screen->context, screen->page));
    page->wordField()->setText(QStringLiteral("happy"));
    switch (ask) {
    case Ask::query:
        run.running.emplace(page->loadExisting());
        break;
    case Ask::generate:
        run.running.emplace(page->generate());
        break;
    case Ask::sync:
        run.running.emplace(page->sync());
        break;
    case Ask::shown:
        await(page->loadExisting());
        ASSERT_EQ(page->engine()->nodes().size(), 2) << "Anna's graph shows";
        break;
    }
    run.ended = [page] { return !page->isBusy(); };
    run.expect = [&run, page] {
        // Once the page has followed the learner, nothing of Anna's graph is on it.
        EXPECT_TRUE(waitUntil([&] {
            const std::vector<std::string> shown = shownWords(page);
            return std::none_of(shown.begin(), shown.end(),
                [](const std::string& text) { return text.find("anna") != std::string::npos; });
        })) << "Ben is shown Anna's graph";
        EXPECT_EQ(page->engine()->nodes().size(), 0);
        EXPECT_FALSE(page->selected().has_value());
        // His own query shows his graph, asked with his token.
        const size_t before = run.stub.requests().size();
        await(page->loadExisting());
        EXPECT_EQ(shownWords(page).front(), "BEN-happy");
        for (const StubRequest& request : run.requestsSince(before)) {
            EXPECT_EQ(request.header("satoken"), kBen.token) << request.path;
        }
    };
}

SwitchRow graphRow(const char* name, const char* method, const char* path, Ask ask)
{
    return SwitchRow { .name = name,
        .hold = *path ? SwitchHold::request : SwitchHold::none,
        .method = method,
        .path = path,
        .serve = serve,
        .start = [ask](SwitchRun& run) { start(run, ask); } };
}

} // namespace kestrine::test::graph_switch

namespace kestrine::test {

std::vector<SwitchRow> graphSwitchRows()
{
    using namespace graph_switch;
    return {
        graphRow("graph_query", "GET", kGraph, Ask::query),
        graphRow("graph_generate", "POST", kGenerate, Ask::generate),
        graphRow("graph_sync", "POST", kSync, Ask::sync),
        graphRow("graph_shown", "", "", Ask::shown),
    };
}

} // namespace kestrine::test
