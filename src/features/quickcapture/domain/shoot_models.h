#pragma once

// The value types of the quick-capture photo log: the note mode, the caption style, one captured
// photo, the meta record of one note with its JSON form, and the learner's capture settings.

#include "core/json/json.h"
#include "features/notes/domain/note_models.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace kestrine {

enum class ShootMode {
    // The note holds one photo; every capture in this mode makes a new note.
    single,
    // The day's log: every capture of the same calendar day in this mode is appended to it.
    dailyMerge,
};

// Exactly "single" gives `single`; anything else (none included) gives `dailyMerge`.
ShootMode shootModeFromJson(const std::optional<QString>& text);
QString shootModeToJson(ShootMode mode);

enum class ShootStyle { factual, study, english };

// The styles in the order the settings page offers them, and the label it shows for each.
inline constexpr std::array<ShootStyle, 3> kShootStyles { ShootStyle::factual, ShootStyle::study, ShootStyle::english };
QString shootStyleLabel(ShootStyle style);

// One captured photo.
struct ShootPoint {
    // The photo's file name in the note's attachment folder.
    QString imgId;
    // The place the learner typed; none when no place was recorded.
    std::optional<QString> address;
    // The caption appended to the note under the photo.
    std::optional<QString> caption;
    // The moment of capture, local time.
    QDateTime time;

    // A point object of a meta file. "imgId" must be a text; "address", "caption" and "time" a
    // text, null or missing; any other kind fails with a FormatError. A missing, null or unreadable
    // "time" becomes `now`.
    static ShootPoint fromJson(const Json& object, const QDateTime& now);
    // All four keys, none written as null.
    Json toJson() const;

    bool operator==(const ShootPoint&) const = default;
};

// The meta record of one quick-capture note.
struct ShootNoteMeta {
    // The note's id: its file name without ".md" and the `sync_id` of its article row.
    QString docId;
    // The mode of the most recent capture into the note.
    ShootMode mode = ShootMode::dailyMerge;
    // In capture order, oldest first.
    std::vector<ShootPoint> points;

    // At least one point has a place that is not empty.
    bool hasLocation() const;

    // "docId" must be a text; "mode" a text, null or missing; "points" missing, null or an array of
    // objects. A malformed field fails with a FormatError. Points whose time cannot be read get `now`.
    static ShootNoteMeta fromJson(const Json& object, const QDateTime& now = QDateTime::currentDateTime());
    Json toJson() const;
    // Compact JSON text, keys in the order "docId", "mode", "points".
    QByteArray toJsonString() const;

    bool operator==(const ShootNoteMeta&) const = default;
};

// The learner's capture settings, kept in memory for the run.
struct ShootSettings {
    // The photo preview opens with its switch for recording the place on and looks it up at once.
    bool autoLocation = false;
    // The caption style used when a photo is saved.
    ShootStyle style = ShootStyle::factual;

    ShootSettings copyWith(
        std::optional<bool> autoLocation = std::nullopt, std::optional<ShootStyle> style = std::nullopt) const;

    bool operator==(const ShootSettings&) const = default;
};

} // namespace kestrine
