#pragma once

#include "core/json/json.h"
#include "core/network/http_types.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace kestrine {

class Clock;
class HttpClient;

// The study endpoints that may take long on the service (file parsing, page crawling, analysis):
// one operation per endpoint, each with a receive limit of 180 seconds, answering the raw response
// for the caller to unwrap. Path parameters are percent-encoded into their placeholders.
class MobileApi final {
public:
    using PathParams = std::vector<std::pair<QString, QString>>;
    static constexpr std::chrono::seconds kReceiveLimit { 180 };

    MobileApi(std::shared_ptr<HttpClient> client, std::shared_ptr<Clock> clock);

    // GET /articles/{id}/annotations
    QCoro::Task<HttpResponse> annotations(PathParams path, Json query);
    // GET /tasks/{taskId}
    QCoro::Task<HttpResponse> task(PathParams path);
    // POST /articles/import/word
    QCoro::Task<HttpResponse> parseWord(MultipartForm form);
    // POST /articles/import/pdf
    QCoro::Task<HttpResponse> parsePdf(MultipartForm form);
    // POST /articles/crawl
    QCoro::Task<HttpResponse> crawl(Json body);
    // POST /v1/mobile/articles/{id}/analyze
    QCoro::Task<HttpResponse> startAnalysis(PathParams path);
    // POST /articles/import/text
    QCoro::Task<HttpResponse> importText(Json body);

    // The template with every "{name}" replaced by its encoded value; ArgumentError
    // "Missing path parameter" when a placeholder is left.
    static QString expandPath(const QString& pathTemplate, const PathParams& path);

private:
    QCoro::Task<HttpResponse> send(HttpRequest request);

    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<Clock> _clock;
};

} // namespace kestrine
