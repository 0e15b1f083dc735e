/*
 * Holds the decisions and texts of the note page as functions that depend only on their arguments;
 * the current time and the viewer's id are passed in. They cover the heading outline, the layout,
 * the viewing and deleting rights, and the display texts for times, tags, prices and reply floors.
 */
#include "features/community/domain/note_detail_rules.h"

#include "core/text/text_util.h"
#include "features/community/domain/community_time.h"

#include <QRegularExpression>

namespace kestrine {

std::vector<NoteHeading> extractNoteHeadings(const QString& content)
{
    // The whitespace after the marks is required, so "#### Text" is no heading: a fourth "#"
    // stands where it must be. "##  Text" gives level 2 and "Text".
    static const QRegularExpression pattern(
        QStringLiteral("^(#{1,3})%1+(.+)$").arg(QLatin1String(text::kWhitespaceClass)));
    std::vector<NoteHeading> headings;
    for (const QString& line : content.split(QLatin1Char('\n'))) {
        const QString trimmed = text::trim(line);
        // The text may hold no line terminator, which "." would not cross in ECMAScript either.
        if (trimmed.contains(QLatin1Char('\r')) || trimmed.contains(QChar(0x2028)) || trimmed.contains(QChar(0x2029))) {
            continue;
        }
        const QRegularExpressionMatch match = pattern.match(trimmed);
        if (match.hasMatch()) {
            headings.push_back({ int(match.capturedLength(1)), match.captured(2) });
        }
    }
    return headings;
}

NoteDetailLayout noteDetailLayoutFor(int windowWidth)
{
    // Widths are tested from the widest down and each limit belongs to the wider layout: 1200
    // gives three columns, 1199 two.
    if (windowWidth >= 1200) {
        return NoteDetailLayout::ThreeColumns;
    }
    if (windowWidth >= 900) {
        return NoteDetailLayout::TwoColumns;
    }
    return NoteDetailLayout::Narrow;
}

bool canViewNoteContent(const DiscussNote& note, qint64 viewerId)
{
    // One condition is enough; a price below 0 counts as free too.
    return note.price <= 0 || note.purchased || note.userId == viewerId;
}

bool canDeleteComment(const DiscussPost& post, const DiscussNote& note, qint64 viewerId)
{
    return viewerId == post.userId || viewerId == note.userId;
}

QString noteDetailTime(const QString& createdTime)
{
    QString iso = createdTime.trimmed();
    // Index 10 is the place right after a "yyyy-MM-dd" date, so a blank there separates date and
    // time.
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' ')) {
        iso[10] = QLatin1Char('T');
    }
    // Unlike parseCommunityTime, this does not convert to UTC: "2024-03-05T09:07:00+08:00" stays
    // "3月5日 09:07".
    const QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!time.isValid()) {
        return createdTime;
    }
    // The fields as the text gives them, whatever zone it names.
    return QStringLiteral("%1月%2日 %3:%4")
        .arg(time.date().month())
        .arg(time.date().day())
        .arg(time.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(time.time().minute(), 2, 10, QLatin1Char('0'));
}

QString commentTimeText(const QString& createdTime, const QDateTime& now)
{
    const QDateTime time = parseCommunityTime(createdTime);
    if (!time.isValid()) {
        return createdTime;
    }
    if (std::optional<QString> ago = communityAgo(time, now)) {
        return *ago;
    }
    // Reached from seven days on, where communityAgo returns none.
    return QStringLiteral("%1月%2日").arg(time.date().month()).arg(time.date().day());
}

QStringList noteTagChips(const QString& tags)
{
    QStringList chips;
    // "A1, 科技,," splits into four pieces, of which "A1" and "科技" remain.
    for (const QString& piece : tags.split(QLatin1Char(','))) {
        const QString trimmed = text::trim(piece);
        if (!trimmed.isEmpty()) {
            chips << trimmed;
        }
    }
    return chips;
}

QString notePriceText(double price)
{
    return QStringLiteral("¥") + text::toFixed(price, 2);
}

QString replyFloorText(const DiscussPost& reply)
{
    // In C++ the remainder of a negative id is negative; adding 100 and reducing again keeps it
    // within 0 to 99. Id 145 gives 45, id -5 gives 95. One digit is not padded: id 107 ends in
    // "-7".
    const qint64 lastDigits = ((reply.id % 100) + 100) % 100;
    return QStringLiteral("#%1-%2").arg(reply.floorNumber).arg(lastDigits);
}

} // namespace kestrine
