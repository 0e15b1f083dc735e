#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kestrine {

// How long ago a community text was written, in whole units cut toward zero: "刚刚" under a minute
// (and for a time in the future), then minutes "分钟前", hours "小时前" and, under seven days,
// days "天前"; none from seven days on, where each screen shows a date of its own.
std::optional<QString> communityAgo(const QDateTime& time, const QDateTime& now);

// An ISO-8601 time of the service: with a zone designator read in UTC, without one as local time;
// invalid when the text does not parse.
QDateTime parseCommunityTime(const QString& text);

// The age line of a feed card: communityAgo, else the date "yyyy-MM-dd" of the time as its text
// gives it; a text that does not parse is shown as it is.
QString communityCardAge(const QString& createdTime, const QDateTime& now);

} // namespace kestrine
