/*
 * Builds the texts of a photo note, from day key and title to the appended markdown, and reads
 * photo points back out of such a note. The photo name ties the two directions together: it
 * carries the first eight characters of the note id and the capture time in milliseconds, which
 * the reader recovers. A change to the name or to the appended layout needs a matching change in
 * shootPointsFromText.
 */
#include "features/quickcapture/domain/shoot_text.h"

#include "core/text/text_util.h"

#include <QRegularExpression>

namespace kestrine {

namespace {

const QString kShootDailyTitle = QStringLiteral("随手拍日志 ");
const QString kShootSingleTitle = QStringLiteral("随手拍 ");
const QString kShootUnknownPlace = QStringLiteral("记录现场");

QString shootTextTwoDigits(int value)
{
    // Pads to at least two digits: 5 gives "05" and 12 stays "12".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString shootDayKey(const QDateTime& time)
{
    const QDate date = time.toLocalTime().date();
    return QString::number(date.year()) + QLatin1Char('-') + shootTextTwoDigits(date.month()) + QLatin1Char('-')
        + shootTextTwoDigits(date.day());
}

QString shootMonthDay(const QDateTime& time)
{
    const QDate date = time.toLocalTime().date();
    return shootTextTwoDigits(date.month()) + QLatin1Char('/') + shootTextTwoDigits(date.day());
}

QString shootHourMinute(const QDateTime& time)
{
    const QTime clock = time.toLocalTime().time();
    return shootTextTwoDigits(clock.hour()) + QLatin1Char(':') + shootTextTwoDigits(clock.minute());
}

QString shootNoteTitle(ShootMode mode, const QDateTime& time)
{
    if (mode == ShootMode::dailyMerge) {
        return kShootDailyTitle + shootMonthDay(time);
    }
    return kShootSingleTitle + shootMonthDay(time) + QLatin1Char(' ') + shootHourMinute(time);
}

QString shootPhotoName(const QString& docId, const QDateTime& time)
{
    return QStringLiteral("shoot_") + docId.left(8) + QLatin1Char('_') + QString::number(text::epochMillis(time))
        + QStringLiteral(".jpg");
}

QString shootCaption(ShootStyle style, const QDateTime& time, const std::optional<QString>& place)
{
    // An empty place counts as none. The Chinese styles then use the general place text, while the
    // English one drops its second sentence: "Snapped at 14:05." instead of "Snapped at 14:05. At
    // Park."
    const bool named = place && !place->isEmpty();
    const QString where = named ? *place : kShootUnknownPlace;
    const QString hm = shootHourMinute(time);
    switch (style) {
    case ShootStyle::factual:
        return QStringLiteral("随手记录：") + hm + QStringLiteral(" 拍摄于 ") + where + QStringLiteral("。");
    case ShootStyle::study:
        return QStringLiteral("值得留意的学习素材，") + hm + QStringLiteral(" 拍摄于 ") + where + QStringLiteral("。");
    case ShootStyle::english:
        return QStringLiteral("Snapped at ") + hm + QLatin1Char('.')
            + (named ? QStringLiteral(" At ") + *place + QLatin1Char('.') : QString());
    }
    return {};
}

QString shootAppendedText(const QString& oldText, const QString& photoName, const QString& caption)
{
    // The leading line feeds put the image on a line of its own even when the old text does not
    // end with one; the reader matches whole lines only.
    return oldText + (text::isBlank(oldText) ? QString() : QStringLiteral("\n")) + QStringLiteral("\n\n![") + photoName
        + QStringLiteral("](") + photoName + QStringLiteral(")\n\n> ") + caption + QLatin1Char('\n');
}

std::vector<ShootPoint> shootPointsFromText(const QString& text, const QString& docId)
{
    // The \1 makes the link target repeat the photo name. At most fifteen digits are taken, so the
    // time fits the 64-bit number it is converted to.
    static const QRegularExpression line(
        QStringLiteral("\\A!\\[(shoot_([0-9A-Fa-f-]{8})_(\\d{1,15})\\.jpg)\\]\\((\\1)\\)\\z"));
    std::vector<ShootPoint> points;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = line.match(lines[i]);
        if (!match.hasMatch() || match.captured(2) != docId.left(8)) {
            continue;
        }
        ShootPoint point;
        point.imgId = match.captured(1);
        point.time = QDateTime::fromMSecsSinceEpoch(match.captured(3).toLongLong());
        // Only the first line after the photo that is not blank can be its caption; anything but a
        // quote there leaves the caption none. The address is not recovered either.
        for (qsizetype next = i + 1; next < lines.size(); ++next) {
            if (lines[next].trimmed().isEmpty()) {
                continue;
            }
            if (lines[next].startsWith(QStringLiteral("> "))) {
                point.caption = lines[next].mid(2);
            }
            break;
        }
        points.push_back(std::move(point));
    }
    return points;
}

bool isShootNoteId(const QString& id)
{
    // Hex digits in groups of 8-4-4-4-12, in either letter case, so an accepted id holds no slash
    // or dot when it names a file.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    // \z, not $: "$" would also take an id followed by a line feed.
    return pattern.match(id).hasMatch();
}

} // namespace kestrine
