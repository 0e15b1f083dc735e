#pragma once

#include "features/community/domain/discuss_note.h"
#include "features/community/domain/discuss_post.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace kestrine {

// Rules of the published-note page that do not depend on widgets.

// A heading of a note's text: level 1 to 3 and its text.
struct NoteHeading {
    int level = 1;
    QString text {};

    bool operator==(const NoteHeading&) const = default;
};

// Each line feed-separated line, trimmed, that reads "#", "##" or "###", whitespace and text; in
// line order. Code blocks are not recognised.
std::vector<NoteHeading> extractNoteHeadings(const QString& content);

// The layouts of the page by the window's logical width.
enum class NoteDetailLayout { ThreeColumns, TwoColumns, Narrow };
NoteDetailLayout noteDetailLayoutFor(int windowWidth);

// The content may be seen: free, bought, or written by the viewer.
bool canViewNoteContent(const DiscussNote& note, qint64 viewerId);
// The viewer wrote the comment, or the note it stands under.
bool canDeleteComment(const DiscussPost& post, const DiscussNote& note, qint64 viewerId);

// "3月5日 09:07": the time's own fields as written, without a change of zone; a text that does not
// parse is given back as it is.
QString noteDetailTime(const QString& createdTime);
// "刚刚", "5分钟前", "2小时前", "6天前", then "3月5日"; a text that does not parse as it is.
QString commentTimeText(const QString& createdTime, const QDateTime& now);
// The tags split at ",", trimmed, empty pieces dropped.
QStringList noteTagChips(const QString& tags);
// "¥9.90": the price with two decimals.
QString notePriceText(double price);
// "#3-45": the reply's floor and the last two digits of its id.
QString replyFloorText(const DiscussPost& reply);

} // namespace kestrine
