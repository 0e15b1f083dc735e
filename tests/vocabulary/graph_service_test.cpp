// The word-graph models and client: defaults of the parse, and the endpoints against a loopback stub.
#include "core/errors/app_failure.h"
#include "core/network/network_providers.h"
#include "features/vocabulary/data/vocabulary_remote_service.h"

#include "support/service_replies.h"
#include "support/service_stub.h"
#include "support/test_environment.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// The bare string is not an object and is skipped, so three entries give two nodes. A node without
// an id takes its word as id, but a node without a word keeps an empty one. The fallback does not
// work both ways.
TEST(GraphModels, DefaultsOfNodesAndEdges)
{
    const GraphData data = GraphData::fromJson(Json {
        { "nodes",
            Json::array({ "text", Json { { "word", "happy" } }, Json { { "id", "n2" }, { "category", "main" } } }) },
        { "edges",
            Json::array(
                { Json { { "source", "a" }, { "target", "b" } }, Json { { "id", "e" }, { "relation", "root" } } }) },
    });
    ASSERT_EQ(data.nodes.size(), 2);
    EXPECT_EQ(data.nodes[0].id, QStringLiteral("happy"));
    EXPECT_FALSE(data.nodes[0].isMain());
    EXPECT_EQ(data.nodes[1].word, QString());
    EXPECT_TRUE(data.nodes[1].isMain());
    ASSERT_EQ(data.edges.size(), 2);
    // The made-up id joins source, target and the relation as received, so a missing relation
    // reads "null" there, while the relation field itself falls back to "topic".
    EXPECT_EQ(data.edges[0].id, QStringLiteral("a->b:null"));
    EXPECT_EQ(data.edges[0].relation, QStringLiteral("topic"));
    EXPECT_EQ(data.edges[1].id, QStringLiteral("e"));
    EXPECT_EQ(data.edges[1].source, QString());
    EXPECT_EQ(data.edges[1].relation, QStringLiteral("root"));
    EXPECT_EQ(GraphData::fromJson(Json::object()), GraphData());
}

// Missing keys get defaults, but a present value of the wrong kind rejects the whole graph.
// Difficulty must be a JSON integer: neither 2.5 nor the string "2" is rounded or converted.
TEST(GraphModels, WrongKindsFailTheWholeParse)
{
    const Json bad[] = {
        Json { { "nodes", Json::array({ Json { { "word", 3 } } }) } },
        Json { { "nodes", Json::array({ Json { { "difficulty", 2.5 } } }) } },
        Json { { "nodes", Json::array({ Json { { "difficulty", "2" } } }) } },
        Json { { "nodes", "x" } },
        Json { { "edges", Json::object() } },
        Json { { "edges", Json::array({ Json { { "source", 1 } } }) } },
    };
    for (const Json& json : bad) {
        EXPECT_THROW(GraphData::fromJson(json), FormatError) << json.dump();
    }
    EXPECT_EQ(GraphNode::fromJson(Json { { "difficulty", 4 } }).difficulty, 4);
}

// The kind and message of the failure a call ends with; "" when it succeeds.
template <class T> QString failureOf(QCoro::Task<T>&& task)
{
    // Only AppFailure is turned into text. Any other exception passes through and fails the test,
    // so an unexpected kind of error is not hidden.
    try {
        await(std::move(task));
    } catch (const AppFailure& failure) {
        return failure.typeName() + QStringLiteral(": ") + failure.message();
    }
    return {};
}

// Order matters here: the client is built from the stub's origin and the service from the client,
// and members are initialised from top to bottom.
struct GraphServiceTest : ::testing::Test {
    ServiceStub stub;
    std::shared_ptr<HttpClient> client
        = createPlainHttpClient(stub.origin() + QStringLiteral("/api"), TransferLimits(), kMaxServiceAnswerBytes);
    VocabularyRemoteService service { client };
};

TEST_F(GraphServiceTest, GetGraphSendsTheTrimmedWordAndDepth)
{
    stub.onJson("GET", "/api/vocabulary/graph",
        okReply({ { "nodes", Json::array({ Json { { "word", "happy" } } }) }, { "edges", Json::array() } }));
    const std::optional<GraphData> graph = await(service.getGraph(QStringLiteral("  happy ")));
    ASSERT_TRUE(graph);
    ASSERT_EQ(graph->nodes.size(), 1);
    EXPECT_EQ(graph->nodes[0].id, QStringLiteral("happy"));
    const auto requests = stub.requestsTo("/api/vocabulary/graph");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param("word"), "happy");
    // The call passes no depth, so 2 is the value the service fills in.
    EXPECT_EQ(requests[0].param("depth"), "2");

    // A word that trims to nothing gives no graph and sends nothing; the total count of requests
    // stays at one.
    EXPECT_FALSE(await(service.getGraph(QStringLiteral("   "))));
    EXPECT_EQ(stub.requests().size(), 1u);
}

// The code may be a number or a string, but the data must be an object. An empty object still
// counts as a graph, only one without nodes. This parser answers a refusal with none; getGraph
// turns the same refusal into a failure, as a later test checks.
TEST_F(GraphServiceTest, ReplyWithoutAGraphGivesNone)
{
    EXPECT_FALSE(VocabularyRemoteService::parseGraph(Json()));
    EXPECT_FALSE(VocabularyRemoteService::parseGraph(Json { { "code", 500 }, { "data", Json::object() } }));
    EXPECT_FALSE(VocabularyRemoteService::parseGraph(Json { { "code", "200" }, { "data", Json::array() } }));
    EXPECT_TRUE(VocabularyRemoteService::parseGraph(Json { { "code", "200" }, { "data", Json::object() } }));
}

// Generating does not throw for these cases: the result carries either data or an error text. The
// quota code is recognised as a number and as a string, and a malformed graph puts the parser's
// message into the text.
TEST_F(GraphServiceTest, GenerateReportsEveryOutcomeAsAText)
{
    struct Case {
        const char* word;
        Json reply;
        std::optional<const char*> error;
    };
    const Case cases[] = {
        { "", Json(), "请输入单词" },
        { "quota", Json { { "code", "402" }, { "data", Json::array() } },
            "AI 额度已用完，请升级会员或使用自己的 API Key" },
        { "quota2", Json { { "code", 402 } }, "AI 额度已用完，请升级会员或使用自己的 API Key" },
        { "none", Json { { "code", 200 }, { "data", nullptr } }, "生成失败，请稍后重试" },
        { "bad", okReply({ { "nodes", 5 } }), "生成失败：\"nodes\" should be a list, got number" },
        { "good", okReply({ { "nodes", Json::array({ Json { { "word", "good" } } }) } }), std::nullopt },
    };
    for (const Case& c : cases) {
        stub.on("POST", "/api/vocabulary/graph/generate",
            [reply = c.reply](const StubRequest&) { return StubResponse::json(reply); });
        const GraphGenerateResult result = await(service.generateGraph(s(c.word)));
        EXPECT_EQ(result.error, c.error ? std::optional<QString>(s(*c.error)) : std::nullopt) << c.word;
        // Ties the two fields together: data is present exactly when there is no error.
        EXPECT_EQ(result.data.has_value(), !c.error) << c.word;
    }
    const auto requests = stub.requestsTo("/api/vocabulary/graph/generate");
    // Six cases but five requests, because the empty word is refused before anything is sent. That
    // is why the first recorded request belongs to "quota".
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].param("word"), "quota");
    // The word travels in the query string and the POST body stays empty.
    EXPECT_EQ(requests[0].body, "");
}

TEST_F(GraphServiceTest, GenerateTurnsAClientFailureIntoTheNetworkText)
{
    // Here HTTP itself fails, so the client throws before there is an envelope to read, and
    // generateGraph has to catch that failure and word it.
    stub.onJson("POST", "/api/vocabulary/graph/generate", Json { { "code", 500 } }, 500);
    const GraphGenerateResult result = await(service.generateGraph(QStringLiteral("x")));
    ASSERT_TRUE(result.error);
    // The client's failure in the learner's words, never the transport's English.
    EXPECT_EQ(*result.error, s("网络异常：服务请求失败（状态码 500），请稍后重试"));
    EXPECT_FALSE(result.data);
}

TEST_F(GraphServiceTest, SyncAndAddWord)
{
    stub.onJson("POST", "/api/vocabulary/graph/sync", okReply(nullptr));
    stub.onJson("POST", "/api/vocabulary", okReply(nullptr));
    await(service.syncGraph());
    await(service.addWord(QStringLiteral("take off"), QString()));
    await(service.addWord(QStringLiteral("go"), s("去")));
    EXPECT_EQ(stub.requestsTo("/api/vocabulary/graph/sync").size(), 1u);
    const auto adds = stub.requestsTo("/api/vocabulary");
    ASSERT_EQ(adds.size(), 2u);
    // An empty meaning is left out of the body, not sent as an empty string.
    EXPECT_EQ(adds[0].body, R"({"word":"take off"})");
    // Compared as parsed JSON, so the order of the keys does not matter.
    EXPECT_EQ(adds[1].json(), (Json { { "word", "go" }, { "meaningCn", "去" } }));
}

TEST_F(GraphServiceTest, RefusedCallsFailAndAnEmptyGraphIsNone)
{
    // A refusal in the envelope of an answer that the transport delivered fine (HTTP 200) is a
    // failure of every call, never a success or "no stored graph".
    struct Case {
        Json reply;
        const char* failure;
    };
    // Without a message in the reply, a default text for the code is used; with one, the service's
    // own text is shown. The string "500" is refused just like the number.
    const Case refusals[] = {
        { Json { { "code", 500 } }, "UnknownFailure: 请求失败" },
        { Json { { "code", "500" }, { "message", "服务繁忙" } }, "UnknownFailure: 服务繁忙" },
        { Json { { "code", 402 } }, "QuotaFailure: AI 额度不足，请升级会员" },
    };
    for (const Case& c : refusals) {
        for (const char* path : { "/api/vocabulary/graph/sync", "/api/vocabulary", "/api/vocabulary/graph" }) {
            // The string_view makes this a comparison of characters; two plain char pointers would
            // be compared by address. Only the graph path is read with GET, the other two take
            // POST.
            stub.onJson(path == std::string_view("/api/vocabulary/graph") ? "GET" : "POST", path, c.reply);
        }
        EXPECT_EQ(failureOf(service.syncGraph()), s(c.failure)) << c.reply.dump();
        EXPECT_EQ(failureOf(service.addWord(QStringLiteral("go"), s("去"))), s(c.failure)) << c.reply.dump();
        EXPECT_EQ(failureOf(service.getGraph(QStringLiteral("go"))), s(c.failure)) << c.reply.dump();
    }
    // Accepted with nothing stored: no graph, and no failure.
    stub.onJson("GET", "/api/vocabulary/graph", okReply(nullptr));
    EXPECT_FALSE(await(service.getGraph(QStringLiteral("go"))));
}

} // namespace
} // namespace kestrine::test
