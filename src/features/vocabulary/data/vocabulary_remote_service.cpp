/*
 * Sends the word-graph and word-adding requests through the HTTP client and turns the replies into
 * graphs, error texts or exceptions. Both graph calls end in parseGraph, which answers a refusing
 * envelope with a plain none, so each looks at the envelope first: getGraph lets extractApiData
 * throw, while generateGraph picks a text to show. syncGraph and addWord take nothing from the
 * reply but whether it was accepted. The calls share no state except the client, so they need no
 * particular order.
 */
#include "features/vocabulary/data/vocabulary_remote_service.h"

#include "core/errors/app_failure.h"
#include "core/network/api_util.h"
#include "core/network/http_client.h"
#include "core/network/http_exception.h"

namespace kestrine {

namespace {

const char* const kGraphEmptyWord = "请输入单词";
const char* const kGraphQuotaUsedUp = "AI 额度已用完，请升级会员或使用自己的 API Key";
const char* const kGraphNoGraph = "生成失败，请稍后重试";
const char* const kGraphNetworkPrefix = "网络异常：";
const char* const kGraphFailurePrefix = "生成失败：";

} // namespace

VocabularyRemoteService::VocabularyRemoteService(std::shared_ptr<HttpClient> client)
    : _client(std::move(client))
{
}

std::optional<GraphData> VocabularyRemoteService::parseGraph(const Json& body)
{
    // The code is read only once the body is known to be an object. A code of "500" and a null
    // "data" both give none, so a caller that must tell a refusal from an empty reply has to check
    // the envelope beforehand.
    if (!body.is_object() || envelopeCode(body) != QStringLiteral("200")) {
        return std::nullopt;
    }
    const Json* data = json::find(body, "data");
    if (!data || !data->is_object()) {
        return std::nullopt;
    }
    return GraphData::fromJson(*data);
}

// The word is taken by value: a coroutine keeps its own copy of such a parameter across co_await,
// where a reference could outlive the caller's string.
QCoro::Task<std::optional<GraphData>> VocabularyRemoteService::getGraph(QString word)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty()) {
        co_return std::nullopt;
    }
    Json query = Json::object();
    query["word"] = json::str(trimmed);
    query["depth"] = 2;
    QCoro::Task<HttpResponse> sending = _client->get(QStringLiteral("/vocabulary/graph"), query);
    const HttpResponse response = co_await std::move(sending);
    // A refusal is a failure; only an accepted reply without a graph means there is none stored.
    extractApiData(response.data);
    co_return parseGraph(response.data);
}

QCoro::Task<GraphGenerateResult> VocabularyRemoteService::generateGraph(QString word)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty()) {
        co_return GraphGenerateResult { std::nullopt, QString::fromUtf8(kGraphEmptyWord) };
    }
    try {
        Json query = Json::object();
        query["word"] = json::str(trimmed);
        QCoro::Task<HttpResponse> sending = _client->post(QStringLiteral("/vocabulary/graph/generate"), Json(), query);
        const HttpResponse response = co_await std::move(sending);
        // Tested before parseGraph, which gives none for any code but "200": a "402" would
        // otherwise end in the general try-again text.
        if (envelopeCode(response.data) == QStringLiteral("402")) {
            co_return GraphGenerateResult { std::nullopt, QString::fromUtf8(kGraphQuotaUsedUp) };
        }
        std::optional<GraphData> graph = parseGraph(response.data);
        if (!graph) {
            co_return GraphGenerateResult { std::nullopt, QString::fromUtf8(kGraphNoGraph) };
        }
        co_return GraphGenerateResult { std::move(graph), std::nullopt };
    } catch (const HttpException& e) {
        co_return GraphGenerateResult { std::nullopt, QString::fromUtf8(kGraphNetworkPrefix) + e.toString() };
    } catch (const AppException& e) {
        co_return GraphGenerateResult { std::nullopt, QString::fromUtf8(kGraphFailurePrefix) + e.toString() };
    } catch (const std::exception& e) {
        // Takes what the two handlers above did not; what() gives bytes, read here as UTF-8.
        co_return GraphGenerateResult { std::nullopt,
            QString::fromUtf8(kGraphFailurePrefix) + QString::fromUtf8(e.what()) };
    }
}

QCoro::Task<> VocabularyRemoteService::syncGraph()
{
    QCoro::Task<HttpResponse> sending = _client->post(QStringLiteral("/vocabulary/graph/sync"));
    const HttpResponse response = co_await std::move(sending);
    extractApiData(response.data);
}

QCoro::Task<> VocabularyRemoteService::addWord(QString word, QString meaningCn)
{
    Json body = Json::object();
    body["word"] = json::str(word);
    if (!meaningCn.isEmpty()) {
        body["meaningCn"] = json::str(meaningCn);
    }
    QCoro::Task<HttpResponse> sending = _client->post(QStringLiteral("/vocabulary"), body);
    const HttpResponse response = co_await std::move(sending);
    extractApiData(response.data);
}

} // namespace kestrine
