/*
 * Keeps a list of day and note id pairs that is read from a JSON object, changed in memory and
 * written back. Reading does not check that a value is a note id; that check waits until lookup.
 * Lookups stop at the first entry of a day, so set() replaces an existing entry instead of adding
 * a second one.
 */
#include "features/quickcapture/domain/shoot_day_index.h"

#include "core/errors/app_failure.h"
#include "features/quickcapture/domain/shoot_text.h"

#include <algorithm>

namespace kestrine {

ShootDayIndex ShootDayIndex::fromJson(const Json& object)
{
    if (!object.is_object()) {
        throw FormatError(QStringLiteral("the day index should be an object"));
    }
    ShootDayIndex index;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::optional<QString> value = json::valueAsText(it.value())) {
            index._entries.emplace_back(json::toQString(it.key()), std::move(*value));
        }
    }
    return index;
}

Json ShootDayIndex::toJson() const
{
    Json object = Json::object();
    for (const auto& [day, docId] : _entries) {
        object[day.toStdString()] = json::str(docId);
    }
    return object;
}

QByteArray ShootDayIndex::toJsonString() const
{
    return json::dump(toJson());
}

std::optional<QString> ShootDayIndex::docIdFor(const QString& dayKey) const
{
    for (const auto& [day, docId] : _entries) {
        if (day == dayKey) {
            // A value that is no note id ends the search with none, so the day counts as free
            // until set() overwrites the entry in place.
            return isShootNoteId(docId) ? std::optional<QString>(docId) : std::nullopt;
        }
    }
    return std::nullopt;
}

void ShootDayIndex::set(const QString& dayKey, const QString& docId)
{
    for (auto& [day, value] : _entries) {
        if (day == dayKey) {
            value = docId;
            return;
        }
    }
    _entries.emplace_back(dayKey, docId);
}

int ShootDayIndex::removeDocId(const QString& docId)
{
    const auto before = _entries.size();
    std::erase_if(_entries, [&docId](const Entry& entry) { return entry.second == docId; });
    return int(before - _entries.size());
}

} // namespace kestrine
