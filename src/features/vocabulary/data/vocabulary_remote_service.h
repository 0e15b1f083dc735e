#pragma once

#include "core/json/json.h"
#include "features/vocabulary/domain/graph_models.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

namespace kestrine {

class HttpClient;

// What generating a graph gave: the graph, or the text to show instead.
struct GraphGenerateResult {
    std::optional<GraphData> data;
    std::optional<QString> error;
};

// The client of the service's word-graph endpoints and of the one that adds a word to the learner's
// vocabulary book on the service. It keeps nothing between calls.
class VocabularyRemoteService final {
public:
    explicit VocabularyRemoteService(std::shared_ptr<HttpClient> client);

    // The stored graph of a word (two levels deep); none for a blank word (nothing is sent) or an
    // accepted reply without a graph. Failures of the call, and a reply whose envelope refuses it
    // (read as the shared envelope reader does), reach the caller.
    QCoro::Task<std::optional<GraphData>> getGraph(QString word);
    // Asks the service to build the word's graph. Never throws: every failure is an error text.
    QCoro::Task<GraphGenerateResult> generateGraph(QString word);
    // Asks the service to make graph nodes of the words in the learner's book. A refusing envelope fails.
    QCoro::Task<> syncGraph();
    // Adds a word to the learner's book on the service; an empty meaning is not sent. A refusing
    // envelope fails.
    QCoro::Task<> addWord(QString word, QString meaningCn);

    // The graph of a reply body: code "200" (text or number) and an object under "data"; else none.
    static std::optional<GraphData> parseGraph(const Json& body);

private:
    std::shared_ptr<HttpClient> _client;
};

} // namespace kestrine
