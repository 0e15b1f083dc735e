#pragma once

#include "features/notes/domain/analysis_models.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

class HttpClient;

// The service's AI analyses of text chosen in a note. It never throws: every outcome is an
// ApiResult holding the parsed answer or the text form of what failed (transport, HTTP status,
// envelope, shape or parse). Nothing is retried or logged.
class AnalysisRemoteService final {
public:
    // The learner level every analysis is asked for.
    static constexpr int kLevel = 5;

    explicit AnalysisRemoteService(std::shared_ptr<HttpClient> client)
        : _client(std::move(client))
    {
    }

    // `targetType` is "WORD", "PHRASE" or "SENTENCE".
    QCoro::Task<ApiResult<DeepAnalysisResponse>> deepAnalyze(
        std::optional<qint64> articleId, QString target, QString targetType);
    QCoro::Task<ApiResult<SentenceAnalysisResult>> analyzeSentence(QString sentence);
    QCoro::Task<ApiResult<ReadingChunkAnalysisResponse>> findVocabulary(QString sentence);

private:
    std::shared_ptr<HttpClient> _client;
};

} // namespace kestrine
