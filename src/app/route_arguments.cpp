/*
 * Turns a RouteState into typed arguments for pages, reading its path parameters, query parameters
 * and extra object. Required values go through pathText and pathInteger, which throw when they are
 * absent or malformed. Optional ones come back as nullopt or a default. A throw inside a page
 * builder is caught by PageFactory::build, which shows an error page instead.
 */
#include "app/route_arguments.h"

#include "app/routing/route_matcher.h"
#include "core/errors/app_failure.h"

#include <QVariantMap>

namespace kestrine {

namespace {

// Keeps an absent parameter apart from an empty one: "?quote=" gives an empty string, no "quote"
// at all gives nullopt.
std::optional<QString> queryText(const RouteState& state, const QString& name)
{
    if (auto it = state.queryParameters.constFind(name); it != state.queryParameters.cend()) {
        return *it;
    }
    return std::nullopt;
}

} // namespace

QString pathText(const RouteState& state, const QString& name)
{
    if (auto it = state.pathParameters.constFind(name); it != state.pathParameters.cend()) {
        return *it;
    }
    throw ArgumentError(QStringLiteral("缺少参数 %1").arg(name));
}

qint64 pathInteger(const RouteState& state, const QString& name)
{
    const QString text = pathText(state, name);
    // Trailing text and overflow are refused too: "12a" ends in the FormatError, "+7" gives 7.
    if (std::optional<qint64> value = parseInteger(text)) {
        return *value;
    }
    throw FormatError(QStringLiteral("Invalid radix-10 number: %1").arg(text));
}

ReaderPageArguments readerPageArguments(const RouteState& state)
{
    ReaderPageArguments arguments;
    arguments.documentId = pathText(state, QStringLiteral("documentId"));
    // Unlike a malformed path id, a malformed offset does not fail the page: "offset=abc" leaves
    // the field empty.
    if (std::optional<QString> offset = queryText(state, QStringLiteral("offset"))) {
        arguments.offset = parseInteger(*offset);
    }
    arguments.quote = queryText(state, QStringLiteral("quote"));
    return arguments;
}

BookReaderArguments bookReaderArguments(const RouteState& state)
{
    BookReaderArguments arguments;
    arguments.materialId = pathInteger(state, QStringLiteral("materialId"));
    // The pointer form of any_cast gives null for an empty extra or one of another type, where the
    // reference form would throw.
    const auto* material = std::any_cast<LearningMaterial>(&state.extra);
    if (material) {
        arguments.title = material->name;
    }
    const std::optional<QString> from = queryText(state, QStringLiteral("from"));
    const bool extraSays = material && material->id == arguments.materialId;
    // A query that is present decides alone, so "from=service" gives false even with a local
    // extra. Without it the extra counts only when its id equals the path's: extra 5 on path 7
    // gives false.
    arguments.onThisMachine = from ? *from == QLatin1String("local") : extraSays && material->ref().isLocal();
    return arguments;
}

LearningMaterial materialWebViewArgument(const RouteState& state)
{
    if (const auto* material = std::any_cast<LearningMaterial>(&state.extra)) {
        return *material;
    }
    throw ArgumentError(QStringLiteral("缺少要打开的素材"));
}

NotePublishArguments notePublishArguments(const RouteState& state)
{
    NotePublishArguments arguments;
    const auto* map = std::any_cast<QVariantMap>(&state.extra);
    if (!map) {
        return arguments;
    }
    auto text = [map](const QString& key) -> std::optional<QString> {
        // A missing key gives an invalid QVariant, which fails the type check just as a number
        // does, so neither is converted to text.
        const QVariant value = map->value(key);
        if (value.typeId() == QMetaType::QString) {
            return value.toString();
        }
        return std::nullopt;
    };
    arguments.title = text(QStringLiteral("title"));
    arguments.description = text(QStringLiteral("desc"));
    arguments.content = text(QStringLiteral("content"));
    return arguments;
}

NoteDetailArguments noteDetailArguments(const RouteState& state)
{
    NoteDetailArguments arguments;
    arguments.noteId = pathInteger(state, QStringLiteral("noteId"));
    // An empty optional compares unequal to any text, so a missing tab falls to 0 like an unknown
    // one.
    arguments.initialTab = queryText(state, QStringLiteral("tab")) == QStringLiteral("comments") ? 1 : 0;
    return arguments;
}

std::optional<QString> vocabularyGraphWord(const RouteState& state)
{
    return queryText(state, QStringLiteral("word"));
}

} // namespace kestrine
