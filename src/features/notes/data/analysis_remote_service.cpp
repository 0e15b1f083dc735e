/*
 * Sends text to the service for three kinds of analysis and returns each answer as a typed result.
 * Each method only builds its JSON body and picks a path and a response type; analysisPost does
 * the request, the unwrapping and the parsing, so error handling lives in one place.
 */
#include "features/notes/data/analysis_remote_service.h"

#include "core/errors/error_text.h"
#include "core/network/api_util.h"
#include "core/network/http_client.h"

namespace kestrine {

namespace {

// Posts `body`, unwraps the envelope, requires an object and parses it; any failure on the way
// becomes the result's error text.
template <class T> QCoro::Task<ApiResult<T>> analysisPost(std::shared_ptr<HttpClient> client, QString path, Json body)
{
    try {
        // The coroutine owns its client pointer, path and body, so they last through the wait even
        // if the service object goes away.
        auto request = client->post(path, std::move(body));
        const HttpResponse response = co_await std::move(request);
        // Unwrapping, the object check and parsing stay inside the try, since an exception from
        // them must also become a failure result.
        co_return ApiResult<T>::success(T::fromJson(requireMap(extractApiData(response.data))));
    } catch (...) {
        co_return ApiResult<T>::failure(errorText(std::current_exception()));
    }
}

} // namespace

QCoro::Task<ApiResult<DeepAnalysisResponse>> AnalysisRemoteService::deepAnalyze(
    std::optional<qint64> articleId, QString target, QString targetType)
{
    Json body = Json::object();
    body["target"] = json::str(target);
    body["targetType"] = json::str(targetType);
    // The context sent is the target text itself.
    body["context"] = json::str(target);
    // Without an article the key is left out, not sent as null.
    if (articleId) {
        body["articleId"] = *articleId;
    }
    body["level"] = kLevel;
    auto request = analysisPost<DeepAnalysisResponse>(
        _client, QStringLiteral("/articles/sentences/deep-analysis"), std::move(body));
    co_return co_await std::move(request);
}

QCoro::Task<ApiResult<SentenceAnalysisResult>> AnalysisRemoteService::analyzeSentence(QString sentence)
{
    Json body = Json::object();
    body["sentence"] = json::str(sentence);
    auto request
        = analysisPost<SentenceAnalysisResult>(_client, QStringLiteral("/articles/sentences/analyze"), std::move(body));
    co_return co_await std::move(request);
}

QCoro::Task<ApiResult<ReadingChunkAnalysisResponse>> AnalysisRemoteService::findVocabulary(QString sentence)
{
    Json body = Json::object();
    body["sentence"] = json::str(sentence);
    body["level"] = kLevel;
    auto request = analysisPost<ReadingChunkAnalysisResponse>(
        _client, QStringLiteral("/articles/sentences/reading-chunks"), std::move(body));
    co_return co_await std::move(request);
}

} // namespace kestrine
