#pragma once

#include "core/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestrine {

// One word of a word graph as the service sends it. `category` is "main" for the head word,
// otherwise the relation key by which the word joined the graph.
struct GraphNode {
    QString id;
    QString word;
    std::optional<QString> phonetic;
    std::optional<QString> definition;
    std::optional<QString> definitionEn;
    std::optional<qint64> difficulty;
    std::optional<QString> category;

    bool isMain() const { return category == QStringLiteral("main"); }

    // Missing texts take their defaults (the id falls back to the word); a present value of the
    // wrong kind (a real difficulty, a number for a text) throws FormatError.
    static GraphNode fromJson(const Json& json);
    bool operator==(const GraphNode&) const = default;
};

// A relation between two words; the ends are node ids or words. The relation defaults to "topic".
struct GraphEdge {
    QString id;
    QString source;
    QString target;
    QString relation;

    static GraphEdge fromJson(const Json& json);
    bool operator==(const GraphEdge&) const = default;
};

// A word graph, nodes and edges in the order of the reply.
struct GraphData {
    QList<GraphNode> nodes;
    QList<GraphEdge> edges;

    // "nodes" and "edges" must be lists or absent; elements that are not objects are skipped.
    static GraphData fromJson(const Json& json);
    bool operator==(const GraphData&) const = default;
};

} // namespace kestrine
