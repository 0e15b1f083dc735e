#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

// The day index of quick capture: for each calendar day ("2026-03-05") the id of that day's log
// note, in the order the days were added.
class ShootDayIndex final {
public:
    using Entry = std::pair<QString, QString>;

    ShootDayIndex() = default;
    // An object's keys with the text form of their values (null values are left out); anything
    // else fails with a FormatError.
    static ShootDayIndex fromJson(const Json& object);
    Json toJson() const;
    QByteArray toJsonString() const;

    // The note of `dayKey`, only when the entry is a note id: any other value counts as no entry.
    std::optional<QString> docIdFor(const QString& dayKey) const;
    // Sets the entry of `dayKey`, keeping its place when it existed.
    void set(const QString& dayKey, const QString& docId);
    // Removes every entry whose value is `docId`; returns how many.
    int removeDocId(const QString& docId);

    const std::vector<Entry>& entries() const { return _entries; }
    bool operator==(const ShootDayIndex&) const = default;

private:
    std::vector<Entry> _entries;
};

} // namespace kestrine
