#pragma once

// The texts quick capture derives from a capture: day keys of the index, note titles, photo names
// and captions. All read the time as local time.

#include "features/quickcapture/domain/shoot_models.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// The day key of the index: the year unpadded, "-", month and day with two digits ("2026-03-05").
QString shootDayKey(const QDateTime& time);
// Month and day with two digits, "/" between ("03/05").
QString shootMonthDay(const QDateTime& time);
// Hour (0 to 23) and minute with two digits, ":" between ("08:07").
QString shootHourMinute(const QDateTime& time);

// "随手拍日志 03/05" for a daily note, "随手拍 03/05 08:07" for a single one.
QString shootNoteTitle(ShootMode mode, const QDateTime& time);
// "shoot_" + the first 8 characters of the note id + "_" + epoch milliseconds + ".jpg".
QString shootPhotoName(const QString& docId, const QDateTime& time);
// The caption under a photo. The Chinese styles name "记录现场" when no place was typed; the
// English one then names no place at all.
QString shootCaption(ShootStyle style, const QDateTime& time, const std::optional<QString>& place);
// The block a capture appends to the note's text.
QString shootAppendedText(const QString& oldText, const QString& photoName, const QString& caption);

// The photos a note's text holds in the form captures append them (an image line of a photo of
// this note, then its quoted caption), oldest first: what a damaged meta record is rebuilt from.
// The time comes from the photo's name; no place is known.
std::vector<ShootPoint> shootPointsFromText(const QString& text, const QString& docId);

// A note id that may name files: a UUID in its 36-character text form. Ids from the day index or
// from a pulled note are checked with it before any path is built from them.
bool isShootNoteId(const QString& id);

} // namespace kestrine
