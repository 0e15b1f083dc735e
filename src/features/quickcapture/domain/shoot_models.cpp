/*
 * Turns photo points and note records into JSON and back, and gives the fixed texts for modes and
 * styles. Reading is strict about the kind of a field but lenient about its content: a wrong kind
 * throws a FormatError, while an unknown mode or an unreadable time falls back to a default. A
 * note record reads its points one by one with the same `now`, so one malformed point fails the
 * whole record.
 */
#include "features/quickcapture/domain/shoot_models.h"

#include "core/errors/app_failure.h"
#include "core/text/text_util.h"

namespace kestrine {

namespace {

const QString kShootModeSingle = QStringLiteral("single");
const QString kShootModeDaily = QStringLiteral("daily_merge");

// An ISO-8601 date and time; one without a zone is local time, one with a zone is turned into
// local time. A blank may stand for the "T", as many writers put it.
std::optional<QDateTime> shootModelsParseTime(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    QString candidate = text->trimmed();
    // The size check comes first because at(10) needs an eleventh character. "2026-03-05 14:30"
    // has its blank there, right after the ten characters of the date, and becomes
    // "2026-03-05T14:30"; a bare date stays as it is.
    if (candidate.size() > 10 && candidate.at(10) == QLatin1Char(' ')) {
        candidate[10] = QLatin1Char('T');
    }
    const QDateTime parsed = QDateTime::fromString(candidate, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    // On a device at UTC+8, "2026-03-05T06:00:00Z" becomes 14:00 local time, while the same text
    // without the "Z" stays 06:00.
    return parsed.timeSpec() == Qt::LocalTime ? parsed : parsed.toLocalTime();
}

Json shootModelsOptionalText(const std::optional<QString>& text)
{
    // None becomes an explicit null, so the key stays in the object and reads back as none.
    return text ? json::str(*text) : Json(nullptr);
}

} // namespace

ShootMode shootModeFromJson(const std::optional<QString>& text)
{
    return text && *text == kShootModeSingle ? ShootMode::single : ShootMode::dailyMerge;
}

QString shootModeToJson(ShootMode mode)
{
    return mode == ShootMode::single ? kShootModeSingle : kShootModeDaily;
}

QString shootStyleLabel(ShootStyle style)
{
    switch (style) {
    case ShootStyle::factual:
        return QStringLiteral("纪实描述");
    case ShootStyle::study:
        return QStringLiteral("学习批注");
    case ShootStyle::english:
        return QStringLiteral("English");
    }
    return {};
}

ShootPoint ShootPoint::fromJson(const Json& object, const QDateTime& now)
{
    if (!object.is_object()) {
        throw FormatError(QStringLiteral("a point should be an object"));
    }
    const Json* imgId = json::find(object, "imgId");
    if (!imgId || !imgId->is_string()) {
        throw FormatError(QStringLiteral("\"imgId\" should be a text"));
    }
    ShootPoint point;
    point.imgId = json::toQString(imgId->get<std::string>());
    point.address = json::readOptionalString(object, "address");
    point.caption = json::readOptionalString(object, "caption");
    point.time = shootModelsParseTime(json::readOptionalString(object, "time")).value_or(now);
    return point;
}

Json ShootPoint::toJson() const
{
    Json object = Json::object();
    object["imgId"] = json::str(imgId);
    object["address"] = shootModelsOptionalText(address);
    object["caption"] = shootModelsOptionalText(caption);
    object["time"] = json::str(text::localIsoWithMillis(time));
    return object;
}

bool ShootNoteMeta::hasLocation() const
{
    for (const ShootPoint& point : points) {
        if (point.address && !point.address->isEmpty()) {
            return true;
        }
    }
    return false;
}

ShootNoteMeta ShootNoteMeta::fromJson(const Json& object, const QDateTime& now)
{
    if (!object.is_object()) {
        throw FormatError(QStringLiteral("a meta record should be an object"));
    }
    const Json* docId = json::find(object, "docId");
    if (!docId || !docId->is_string()) {
        throw FormatError(QStringLiteral("\"docId\" should be a text"));
    }
    ShootNoteMeta meta;
    meta.docId = json::toQString(docId->get<std::string>());
    meta.mode = shootModeFromJson(json::readOptionalString(object, "mode"));
    // Missing or null points leave the list empty, so a record with nothing but a "docId" is valid
    // and gets the daily mode.
    if (const Json* points = json::readArray(object, "points")) {
        for (const Json& point : *points) {
            meta.points.push_back(ShootPoint::fromJson(point, now));
        }
    }
    return meta;
}

Json ShootNoteMeta::toJson() const
{
    Json object = Json::object();
    object["docId"] = json::str(docId);
    object["mode"] = json::str(shootModeToJson(mode));
    Json list = Json::array();
    for (const ShootPoint& point : points) {
        list.push_back(point.toJson());
    }
    object["points"] = std::move(list);
    return object;
}

QByteArray ShootNoteMeta::toJsonString() const
{
    return json::dump(toJson());
}

ShootSettings ShootSettings::copyWith(std::optional<bool> autoLocation, std::optional<ShootStyle> style) const
{
    // The parameters hide the fields of the same name, so `this->` is needed to reach the current
    // values. An omitted argument keeps its field: copyWith(true) turns the location switch on and
    // leaves the style alone.
    return ShootSettings { autoLocation.value_or(this->autoLocation), style.value_or(this->style) };
}

} // namespace kestrine
