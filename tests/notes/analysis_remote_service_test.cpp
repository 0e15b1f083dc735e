/*
 * Checks how analysis answers are parsed and how the service client requests them. The model tests
 * pass JSON straight to fromJson, where a value of the wrong type ends in a FormatError. The
 * service tests go through an HTTP client to a local stub that serves prepared answers and records
 * the requests, so both directions can be compared. Unlike the parsers, the service calls report
 * failure in their result, which carries either data or an error text.
 */
#include "features/notes/data/analysis_remote_service.h"

#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/network/network_providers.h"
#include "support/failure_text.h"
#include "support/service_stub.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// The success code is the text "200" here, while the failing envelopes further down use numbers,
// so the client has to accept a code in either form.
Json analysisEnvelope(const Json& data)
{
    return Json { { "code", "200" }, { "data", data } };
}

// Catches FormatError alone. Another exception type passes through and fails the test, so "wrong
// kind" pins the type of the failure and not just that parsing stopped.
QString parseOutcome(const std::function<void()>& parse)
{
    try {
        parse();
        return QStringLiteral("ok");
    } catch (const FormatError&) {
        return QStringLiteral("wrong kind");
    }
}

TEST(AnalysisModels, WordEntriesTakeTheirFirstPresentKey)
{
    struct Case {
        const char* json;
        QString word;
        std::optional<QString> phonetic;
        std::optional<QString> definition;
    };
    // A null counts as absent: in the second row phonetic is null, so ipaUs gives "ræn" before
    // ipaGeneral is reached. In the fourth row lemma 5 and meaningEn 7 have the wrong type but do
    // no harm, because word and definitionEn already supplied the values.
    const std::vector<Case> cases = {
        { R"({"lemma":"run","ipaGeneral":"rʌn"})", "run", "rʌn", std::nullopt },
        { R"({"word":"ran","lemma":"run","phonetic":null,"ipaUs":"ræn","ipaGeneral":"x"})", "ran", "ræn",
            std::nullopt },
        { R"({"word":null,"lemma":"go","meaningEn":"move"})", "go", std::nullopt, "move" },
        { R"({"word":"a","lemma":5,"definitionEn":"d","meaningEn":7})", "a", std::nullopt, "d" },
        { R"({})", "", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        const SentenceWordInfo info = SentenceWordInfo::fromJson(Json::parse(c.json));
        EXPECT_EQ(info.word, c.word) << c.json;
        EXPECT_EQ(info.phonetic, c.phonetic) << c.json;
        EXPECT_EQ(info.definitionEn, c.definition) << c.json;
    }
    // A field that is present with the wrong type is an error and is not treated as missing: level
    // must be a number, so "5" in quotes fails.
    for (const char* json : { R"({"word":3})", R"({"exampleSentence":1})", R"({"level":"5"})",
             R"({"lexiconCandidate":1})", R"({"source":false})", R"([])" }) {
        EXPECT_EQ(parseOutcome([&] { SentenceWordInfo::fromJson(Json::parse(json)); }), QStringLiteral("wrong kind"))
            << json;
    }
}

TEST(AnalysisModels, AnswersParseTheirListsAndFallbacks)
{
    const auto sentence = SentenceAnalysisResult::fromJson(
        Json::parse(R"({"text":"Hi","translation":"你好","words":[{"word":"hi"}]})"));
    EXPECT_EQ(sentence.translation, QStringLiteral("你好"));
    ASSERT_EQ(sentence.words.size(), 1u);
    // With both keys present translationCn wins; the sentence above shows translation filling in
    // when it is absent.
    EXPECT_EQ(SentenceAnalysisResult::fromJson(Json::parse(R"({"translationCn":"甲","translation":"乙"})")).translation,
        QStringLiteral("甲"));
    EXPECT_EQ(SentenceAnalysisResult::fromJson(Json::object()).translation, QString());

    const auto chunks
        = ReadingChunkAnalysisResponse::fromJson(Json::parse(R"({"chunks":[{"text":"look up"},"to",3,{"t":1}]})"));
    // An object with a text field gives that text. Other elements are kept in their JSON form, so
    // 3 becomes "3" and {"t":1} stays readable instead of failing the list.
    EXPECT_EQ(chunks.chunks, (QStringList { "look up", "to", "3", R"({"t":1})" }));
    // An absent list and an empty one stay distinct: no candidates key gives no value, while []
    // gives a list of size 0.
    EXPECT_FALSE(chunks.candidates.has_value());
    EXPECT_EQ(ReadingChunkAnalysisResponse::fromJson(Json::parse(R"({"candidates":[]})")).candidates->size(), 0u);

    const auto deep = DeepAnalysisResponse::fromJson(Json::parse(R"({"examples":[1,2.5,"x",true,null],"target":"t"})"));
    // Even null is kept, as the word "null", so the parsed list has as many entries as the answer.
    EXPECT_EQ(deep.examples, (QStringList { "1", "2.5", "x", "true", "null" }));
    EXPECT_FALSE(deep.collocations.has_value());

    // Word lists are stricter than chunks and examples: one element that is not an object fails
    // the whole answer, and so does an object in place of the list.
    for (const char* json : { R"({"words":[{"word":"a"},3]})", R"({"words":{}})" }) {
        EXPECT_EQ(
            parseOutcome([&] { SentenceAnalysisResult::fromJson(Json::parse(json)); }), QStringLiteral("wrong kind"));
    }
    EXPECT_EQ(parseOutcome([&] { ReadingChunkAnalysisResponse::fromJson(Json::parse(R"({"lookupMode":"yes"})")); }),
        QStringLiteral("wrong kind"));
    EXPECT_EQ(parseOutcome([&] { DeepAnalysisResponse::fromJson(Json::parse(R"({"usageNotes":"x"})")); }),
        QStringLiteral("wrong kind"));
    EXPECT_EQ(parseOutcome([&] { DeepAnalysisResponse::fromJson(Json::parse(R"({"sourceContext":1})")); }),
        QStringLiteral("wrong kind"));
}

class AnalysisRemoteServiceTest : public ::testing::Test {
protected:
    // Must stay declared before the service, whose initializer reads stub.origin(); members are
    // built in declaration order.
    ServiceStub stub;
    AnalysisRemoteService service { createPlainHttpClient(
        stub.origin() + QStringLiteral("/api"), TransferLimits {}, kMaxServiceAnswerBytes) };
};

TEST_F(AnalysisRemoteServiceTest, SendsTheThreeRequests)
{
    stub.onJson("POST", "/api/articles/sentences/deep-analysis",
        analysisEnvelope(Json { { "target", "run" }, { "meaningCn", "跑" } }));
    stub.onJson("POST", "/api/articles/sentences/analyze", analysisEnvelope(Json { { "text", "Hi." } }));
    stub.onJson("POST", "/api/articles/sentences/reading-chunks",
        analysisEnvelope(Json { { "chunks", Json::array({ "a" }) } }));

    const auto deep = await(service.deepAnalyze(std::nullopt, QStringLiteral("run"), QStringLiteral("WORD")));
    ASSERT_TRUE(deep.data);
    EXPECT_FALSE(deep.error);
    EXPECT_EQ(deep.data->meaningCn, QStringLiteral("跑"));
    await(service.deepAnalyze(12, QStringLiteral("run up"), QStringLiteral("PHRASE")));
    EXPECT_EQ(await(service.analyzeSentence(QStringLiteral("Hi."))).data->text, QStringLiteral("Hi."));
    EXPECT_EQ(await(service.findVocabulary(QStringLiteral("Hi."))).data->chunks, QStringList { "a" });

    const auto deeps = stub.requestsTo("/api/articles/sentences/deep-analysis");
    ASSERT_EQ(deeps.size(), 2u);
    // Comparing the dumped text also pins the key order and the absence of articleId when no
    // article is given. The context repeats the target, and level 5 is sent although the caller
    // passes none.
    EXPECT_EQ(deeps[0].json().dump(), R"({"target":"run","targetType":"WORD","context":"run","level":5})");
    EXPECT_EQ(deeps[1].json().dump(),
        R"({"target":"run up","targetType":"PHRASE","context":"run up","articleId":12,"level":5})");
    EXPECT_EQ(stub.requestsTo("/api/articles/sentences/analyze").front().json().dump(), R"({"sentence":"Hi."})");
    EXPECT_EQ(stub.requestsTo("/api/articles/sentences/reading-chunks").front().json().dump(),
        R"({"sentence":"Hi.","level":5})");
}

TEST_F(AnalysisRemoteServiceTest, EveryFailureBecomesTheResultsText)
{
    struct Case {
        const char* name;
        Json body;
        int status;
        QString error;
    };
    // With HTTP status 200 the envelope's code picks the failure, and a quota failure shows a
    // fixed text instead of the message "x". In the last row the text names 503 and not the body's
    // 500, so the HTTP status decides there.
    const std::vector<Case> cases = {
        { "quota", Json { { "code", 402 }, { "message", "x" } }, 200, "QuotaFailure: AI 额度不足，请升级会员" },
        { "validation", Json { { "code", 400 } }, 200, "ValidationFailure: 请求失败" },
        { "not an object", analysisEnvelope(Json::array()), 200, "UnknownFailure: 服务端返回的数据格式不正确" },
        { "parse", analysisEnvelope(Json { { "words", Json::array({ 1 }) } }), 200,
            "SentenceWordInfo should be built from an object" },
        { "status", Json { { "code", 500 } }, 503, "服务请求失败（状态码 503），请稍后重试" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own stub, because they register different answers for the same path.
        ServiceStub local;
        AnalysisRemoteService client { createPlainHttpClient(
            local.origin() + QStringLiteral("/api"), TransferLimits {}, kMaxServiceAnswerBytes) };
        local.onJson("POST", "/api/articles/sentences/analyze", c.body, c.status);
        const auto result = await(client.analyzeSentence(QStringLiteral("s")));
        EXPECT_FALSE(result.data);
        ASSERT_TRUE(result.error);
        // Compares the beginning only, so details that may follow the expected text are not
        // pinned.
        EXPECT_TRUE(result.error->startsWith(c.error)) << result.error->toStdString();
    }
    // Nothing listens on a stopped stub: a transport failure.
    ServiceStub gone;
    AnalysisRemoteService client { createPlainHttpClient(
        gone.origin() + QStringLiteral("/api"), TransferLimits {}, kMaxServiceAnswerBytes) };
    // Stopped after the client has taken its address, so the client points at a port that was
    // really in use.
    gone.stop();
    const auto result = await(client.findVocabulary(QStringLiteral("s")));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, QStringLiteral("无法连接服务器，请检查网络后重试"));
}

} // namespace
