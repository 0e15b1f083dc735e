#pragma once

#include "core/json/json.h"
#include "features/community/domain/note_package_item.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// One note published in the community, as the service describes it.
struct DiscussNote {
    qint64 id = 0;
    qint64 userId = 0;
    QString title;
    // Markdown; may hold card blocks.
    QString content;
    qint64 postCount = 0;
    // Absolute, or a path on the service's web origin.
    QString coverImage;
    QString description;
    // In yuan; above 0 the note is paid.
    double price = 0;
    // The author's tags as one text; topic and difficulty are read from it.
    QString tags;
    QString noteType = QStringLiteral("SINGLE");
    QString userName;
    QString userAvatar;
    bool purchased = false;
    std::vector<NotePackageItem> items;
    // ISO-8601.
    QString createdTime;

    // Reads a note object of the service; a key holding a value of the wrong kind fails with a
    // FormatError, also for the keys that are only checked.
    static DiscussNote fromJson(const Json& object);

    bool isPackage() const { return noteType == QLatin1String("PACKAGE"); }
    bool isPaid() const { return price > 0; }
    // Pieces of the trimmed content between runs of whitespace (ECMAScript's); 0 when empty.
    int wordCount() const;
    // Words over 120, rounded up.
    int readMinutes() const;
    // The first of 科技, 商业, 科普, 文化, 故事 (in that order) found in the tags.
    std::optional<QString> topic() const;
    // The first A1..C2 of the tags that stands as a word of its own.
    std::optional<QString> difficulty() const;

    bool operator==(const DiscussNote&) const = default;
};

} // namespace kestrine
