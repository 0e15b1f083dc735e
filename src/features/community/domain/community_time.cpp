/*
 * Turns a time text of the service into words for its age. communityCardAge parses the text, tries
 * communityAgo on the result and falls back to a date when that returns none.
 */
#include "features/community/domain/community_time.h"

namespace kestrine {

std::optional<QString> communityAgo(const QDateTime& time, const QDateTime& now)
{
    // Negative when the time lies after now, which the first branch below then catches.
    const qint64 seconds = time.secsTo(now);
    if (seconds < 60) {
        return QStringLiteral("刚刚");
    }
    if (seconds < 60 * 60) {
        return QString::number(seconds / 60) + QStringLiteral("分钟前");
    }
    // Integer division drops the remainder: 7199 seconds give 7199 / 3600 = 1, so "1小时前".
    if (seconds < 24 * 60 * 60) {
        return QString::number(seconds / 3600) + QStringLiteral("小时前");
    }
    if (seconds < 7 * 24 * 60 * 60) {
        return QString::number(seconds / 86400) + QStringLiteral("天前");
    }
    return std::nullopt;
}

QDateTime parseCommunityTime(const QString& text)
{
    QString iso = text.trimmed();
    // A blank between date and time stands for the "T".
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' ')) {
        iso[10] = QLatin1Char('T');
    }
    QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!time.isValid()) {
        return {};
    }
    if (time.timeSpec() != Qt::LocalTime) {
        time = time.toUTC();
    }
    return time;
}

QString communityCardAge(const QString& createdTime, const QDateTime& now)
{
    const QDateTime time = parseCommunityTime(createdTime);
    // The text as it came is returned, without the trimming done for the parse.
    if (!time.isValid()) {
        return createdTime;
    }
    if (std::optional<QString> ago = communityAgo(time, now)) {
        return *ago;
    }
    return time.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace kestrine
