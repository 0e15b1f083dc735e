/*
 * Reads a published note from its JSON object and derives reading figures and labels from it. Word
 * count and reading time come from the content, topic and difficulty from the tags text. Nothing
 * derived is stored, so each call works on the fields as they are then.
 */
#include "features/community/domain/discuss_note.h"

#include "core/text/text_util.h"
#include "features/community/domain/community_json.h"

#include <QRegularExpression>

namespace kestrine {

DiscussNote DiscussNote::fromJson(const Json& object)
{
    DiscussNote note;
    note.id = json::readInt(object, "id");
    note.userId = json::readInt(object, "userId");
    note.title = json::readString(object, "title");
    note.content = json::readString(object, "content");
    note.postCount = json::readInt(object, "postCount");
    note.coverImage = json::readString(object, "coverImage");
    note.description = json::readString(object, "description");
    note.price = json::readDouble(object, "price");
    note.tags = json::readString(object, "tags");
    // The fallback equals the field's own default, for which isPackage() is false.
    note.noteType = json::readString(object, "noteType", QStringLiteral("SINGLE"));
    note.userName = json::readString(object, "userName");
    note.userAvatar = json::readString(object, "userAvatar");
    note.purchased = json::readBool(object, "purchased");
    note.items = community_json::readRecords<NotePackageItem>(object, "items", &NotePackageItem::fromJson);
    note.createdTime = json::readString(object, "createdTime");
    // The keys from here on have no field in DiscussNote: their values are checked and dropped.
    community_json::checkTexts(object, { "images", "status", "packageItems" });
    community_json::checkFlags(object, { "hasAttachment" });
    community_json::checkIntegers(object, { "itemCount", "viewCount", "saleCount" });
    community_json::checkReals(object, { "totalRevenue" });
    return note;
}

int DiscussNote::wordCount() const
{
    // Without the trim, leading whitespace would add an empty first piece: " a b" would count 3
    // instead of 2.
    const QString trimmed = text::trim(content);
    // Splitting an empty text still gives one empty piece, which would count as a word.
    if (trimmed.isEmpty()) {
        return 0;
    }
    static const QRegularExpression discussNoteWhitespaceRun(
        QString::fromLatin1(text::kWhitespaceClass) + QLatin1Char('+'));
    return int(trimmed.split(discussNoteWhitespaceRun).size());
}

int DiscussNote::readMinutes() const
{
    const int words = wordCount();
    // Adding 119 before the integer division rounds up: 120 words give 239 / 120 = 1, 121 give 240
    // / 120 = 2, and 0 stay 0.
    return (words + 119) / 120;
}

std::optional<QString> DiscussNote::topic() const
{
    static const QStringList discussNoteTopics { QStringLiteral("科技"), QStringLiteral("商业"), QStringLiteral("科普"),
        QStringLiteral("文化"), QStringLiteral("故事") };
    for (const QString& topic : discussNoteTopics) {
        // This is a substring test, and the list's order decides, not the order in the tags:
        // "故事,科技" gives "科技".
        if (tags.contains(topic)) {
            return topic;
        }
    }
    return std::nullopt;
}

std::optional<QString> DiscussNote::difficulty() const
{
    // ECMAScript's \b: only ASCII letters, digits and "_" are word characters.
    static const QRegularExpression discussNoteLevel(QStringLiteral("(?<![A-Za-z0-9_])([A-C][12])(?![A-Za-z0-9_])"));
    // A Chinese character beside the level does not block it, so "英语B2" gives "B2", while "B21"
    // gives nothing.
    const QRegularExpressionMatch match = discussNoteLevel.match(tags);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1);
}

} // namespace kestrine
