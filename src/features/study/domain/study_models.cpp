/*
 * Reads a chapter's stored analysis and renders its values as text. ChapterInfo parses its stored
 * text anew on each call, and damaged text ends as no result instead of an exception. The analysis
 * functions pick rows and texts out of parsed values, and a missing value stays apart from an
 * empty text until analysisText turns both into an empty string.
 */
#include "features/study/domain/study_models.h"

#include "core/errors/app_failure.h"

namespace kestrine {

namespace {

// The stored result parsed, or none when it is missing or not a JSON object.
std::optional<Json> studyParsedResult(const std::optional<QString>& resultJson)
{
    if (!resultJson) {
        return std::nullopt;
    }
    try {
        Json parsed = json::parse(resultJson->toUtf8());
        if (parsed.is_object()) {
            return parsed;
        }
    } catch (const FormatError&) {
    }
    return std::nullopt;
}

// Recurses through lists and objects, so {"a": [1, null]} becomes {a: [1, null]}. The word null
// appears only for nested values, as analysisValueText catches a null at the top.
QString studyValueText(const Json& value)
{
    if (value.is_null()) {
        return QStringLiteral("null");
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    }
    if (value.is_array()) {
        QStringList parts;
        for (const Json& item : value) {
            parts << studyValueText(item);
        }
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (value.is_object()) {
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it) {
            parts << json::toQString(it.key()) + QStringLiteral(": ") + studyValueText(it.value());
        }
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    return json::valueAsText(value).value_or(QString());
}

} // namespace

Json ChapterInfo::result() const
{
    return studyParsedResult(resultJson).value_or(Json::object());
}

bool ChapterInfo::hasResult() const
{
    return studyParsedResult(resultJson).has_value();
}

std::vector<Json> analysisRows(const Json& value)
{
    std::vector<Json> rows;
    if (!value.is_array()) {
        return rows;
    }
    // Rows are copies and stay valid after the list is gone.
    for (const Json& item : value) {
        if (item.is_object()) {
            rows.push_back(item);
        }
    }
    return rows;
}

std::optional<QString> analysisValueText(const Json* value)
{
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    return studyValueText(*value);
}

QString analysisText(const Json& object, std::string_view key)
{
    return analysisValueText(json::find(object, key)).value_or(QString());
}

} // namespace kestrine
