/*
 * Turns the service's JSON into the nodes and edges of a word graph. GraphData::fromJson reads
 * both lists through one template, which hands each object to the element type's own fromJson.
 * Missing values get their defaults there, while a value of the wrong kind throws; nothing here
 * catches it, so one bad element fails the whole graph.
 */
#include "features/vocabulary/domain/graph_models.h"

#include "core/errors/app_failure.h"

namespace kestrine {

namespace {

// The difficulty is a whole number: a real is as wrong as a text.
std::optional<qint64> graphModelsReadDifficulty(const Json& json)
{
    // The test is on the JSON kind, not on the value, so 3.0 is refused just like 3.5. A missing
    // or non-real value goes on to readOptionalInt.
    const Json* value = json::find(json, "difficulty");
    if (value && value->is_number_float()) {
        throw FormatError(QStringLiteral("\"difficulty\" should be an integer, got a real"));
    }
    return json::readOptionalInt(json, "difficulty");
}

// An absent end reads "null" in an edge's made-up id.
QString graphModelsRawText(const std::optional<QString>& value)
{
    return value.value_or(QStringLiteral("null"));
}

template <class T> QList<T> graphModelsReadList(const Json& json, std::string_view key)
{
    QList<T> items;
    const Json* list = json::find(json, key);
    // A missing key and an explicit null both mean an empty list; any other kind that is not a
    // list throws below.
    if (!list || list->is_null()) {
        return items;
    }
    if (!list->is_array()) {
        throw FormatError(
            QStringLiteral("\"%1\" should be a list, got %2")
                .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), QLatin1String(list->type_name())));
    }
    items.reserve(qsizetype(list->size()));
    for (const Json& element : *list) {
        if (element.is_object()) {
            items.append(T::fromJson(element));
        }
    }
    return items;
}

} // namespace

GraphNode GraphNode::fromJson(const Json& json)
{
    GraphNode node;
    node.word = json::readString(json, "word");
    // The word has to be read first, as it stands in for a missing id.
    node.id = json::readOptionalString(json, "id").value_or(node.word);
    node.phonetic = json::readOptionalString(json, "phonetic");
    node.definition = json::readOptionalString(json, "definition");
    node.definitionEn = json::readOptionalString(json, "definitionEn");
    node.difficulty = graphModelsReadDifficulty(json);
    node.category = json::readOptionalString(json, "category");
    return node;
}

GraphEdge GraphEdge::fromJson(const Json& json)
{
    const std::optional<QString> source = json::readOptionalString(json, "source");
    const std::optional<QString> target = json::readOptionalString(json, "target");
    const std::optional<QString> relation = json::readOptionalString(json, "relation");
    GraphEdge edge;
    edge.source = source.value_or(QString());
    edge.target = target.value_or(QString());
    edge.relation = relation.value_or(QStringLiteral("topic"));
    // Built from the optionals, not from the defaulted fields: source "cat" with no target and no
    // relation gives "cat->null:null", although the relation field says "topic". Edges without ids
    // that agree in all three parts get the same id, and ForceGraphEngine keeps just the first of
    // them.
    edge.id = json::readOptionalString(json, "id")
                  .value_or(graphModelsRawText(source) + QStringLiteral("->") + graphModelsRawText(target)
                      + QStringLiteral(":") + graphModelsRawText(relation));
    return edge;
}

GraphData GraphData::fromJson(const Json& json)
{
    GraphData data;
    data.nodes = graphModelsReadList<GraphNode>(json, "nodes");
    data.edges = graphModelsReadList<GraphEdge>(json, "edges");
    return data;
}

} // namespace kestrine
