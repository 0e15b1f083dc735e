/*
 * Converts a capture draft to its stored JSON bytes and back. Encoding builds the tree field by
 * field, with null for an absent confidence or task id. Decoding parses the bytes, then reads the
 * fields through small typed helpers that return a value or throw a FormatError naming the key.
 * The first failure ends the whole decode, so the caller gets a complete draft or an exception.
 * Only the kinds of the values are checked, not their contents.
 */
#include "features/tablet/domain/capture_draft.h"

#include "core/errors/app_failure.h"
#include "core/json/json_plain_reals.h"

namespace kestrine {

namespace {

[[noreturn]] void draftWrongKind(const char* key, const char* expected)
{
    throw FormatError(QStringLiteral("\"%1\" should be %2").arg(QLatin1String(key), QLatin1String(expected)));
}

// Returns a reference into `object`, valid only while that object lives. A null counts as present
// here; the kind check in the caller rejects it.
const Json& draftField(const Json& object, const char* key)
{
    const Json* value = json::find(object, key);
    if (!value) {
        draftWrongKind(key, "present");
    }
    return *value;
}

QString draftText(const Json& object, const char* key)
{
    const Json& value = draftField(object, key);
    if (!value.is_string()) {
        draftWrongKind(key, "a text");
    }
    return QString::fromStdString(value.get<std::string>());
}

// Absent and null both give none. Any other kind fails, so a number here is not quietly dropped.
std::optional<QString> draftOptionalText(const Json& object, const char* key)
{
    const Json* value = json::find(object, key);
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        draftWrongKind(key, "a text or null");
    }
    return QString::fromStdString(value->get<std::string>());
}

// Whole numbers pass too, so 1 reads as 1.0. No range is checked: 1.7 comes back as it is.
std::optional<double> draftOptionalReal(const Json& object, const char* key)
{
    const Json* value = json::find(object, key);
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        draftWrongKind(key, "a number or null");
    }
    return value->get<double>();
}

// None becomes an explicit null, so the key is still written.
Json draftOptional(const std::optional<QString>& text)
{
    return text ? json::str(*text) : Json();
}

} // namespace

QByteArray encodeCaptureDraft(const CaptureDraftValue& draft)
{
    Json pages = Json::array();
    for (const CaptureDraftEntry& page : draft.pages) {
        Json object = Json::object();
        object["original"] = json::str(page.original);
        object["image"] = json::str(page.image);
        object["text"] = json::str(page.text);
        object["rawText"] = json::str(page.rawText);
        object["confidence"] = page.confidence ? Json(*page.confidence) : Json();
        object["state"] = json::str(page.state);
        object["requestId"] = json::str(page.requestId);
        object["taskId"] = draftOptional(page.taskId);
        pages.push_back(std::move(object));
    }
    Json root = Json::object();
    root["title"] = json::str(draft.title);
    root["pages"] = std::move(pages);
    return json::dumpPlainReals(root);
}

CaptureDraftValue decodeCaptureDraft(const QByteArray& value)
{
    const Json root = json::parse(value);
    if (!root.is_object()) {
        draftWrongKind("the draft", "an object");
    }
    CaptureDraftValue draft;
    draft.title = draftText(root, "title");
    const Json& pages = draftField(root, "pages");
    if (!pages.is_array()) {
        draftWrongKind("pages", "a list");
    }
    for (const Json& page : pages) {
        if (!page.is_object()) {
            draftWrongKind("a page", "an object");
        }
        // Braced initialisers run left to right, so with several bad fields the error names the
        // first in this order. Other keys are ignored.
        draft.pages.push_back(CaptureDraftEntry { .original = draftText(page, "original"),
            .image = draftText(page, "image"),
            .text = draftText(page, "text"),
            .rawText = draftText(page, "rawText"),
            .confidence = draftOptionalReal(page, "confidence"),
            .state = draftText(page, "state"),
            .requestId = draftText(page, "requestId"),
            .taskId = draftOptionalText(page, "taskId") });
    }
    return draft;
}

} // namespace kestrine
