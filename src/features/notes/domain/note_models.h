#pragma once

// The value types of the notes library, as the service sends them and as the notes lists build them
// from local rows. `fromJson` is lenient about what is missing (absent or null keys give the field's
// default) and strict about kinds: a value of the wrong JSON kind fails the whole parse with a
// FormatError, also for the keys that are checked and then dropped. Integers accept any JSON number;
// a real is cut toward zero. Texts are kept exactly as sent.

#include "core/json/json.h"

#include <QString>

#include <optional>

namespace kestrine {

// The source type of the `articles` row of a quick-capture note: quick capture writes such notes,
// and the notes purge its capture files with them (NoteHooks::purgeShootNote).
inline const QString kShootNoteSourceType = QStringLiteral("SHOOT_NOTE");

// One entry of a folder's document list.
struct LibraryItem {
    QString id;
    QString name;
    QString updatedAt;
    std::optional<qint64> articleId;
    bool isEncrypted = false;
    std::optional<QString> syncId;

    static LibraryItem fromJson(const Json& json);
    bool operator==(const LibraryItem&) const = default;
};

// One folder of the library.
struct FolderDTO {
    qint64 id = 0;
    QString name;
    qint64 sortOrder = 0;
    qint64 itemCount = 0;
    std::optional<qint64> parentId;
    std::optional<QString> syncId;

    static FolderDTO fromJson(const Json& json);
    bool operator==(const FolderDTO&) const = default;
};

// One document with its markdown, as the document read returns it.
struct LibraryDoc {
    QString id;
    QString name;
    QString content;

    static LibraryDoc fromJson(const Json& json);
    bool operator==(const LibraryDoc&) const = default;
};

// The result of the web-page crawl; `empty()` stands for a reply without an object.
struct CrawledArticle {
    std::optional<QString> content;
    std::optional<QString> title;

    static CrawledArticle fromJson(const Json& json);
    static const CrawledArticle& empty();
    bool operator==(const CrawledArticle&) const = default;
};

// A sentence saved for a document.
struct SentenceItem {
    qint64 id = 0;
    qint64 articleId = 0;
    QString sentenceText;
    std::optional<QString> remark;
    // One text, as the service sends it.
    std::optional<QString> tags;
    std::optional<qint64> startIndex;
    std::optional<qint64> endIndex;
    std::optional<QString> createdAt;
    // The `local_sentences` row the item was read from; none for an item of the service's list.
    // Local edits address the row by this, never by `id` (which is the service's id once synced).
    std::optional<qint64> localRowId;

    static SentenceItem fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const SentenceItem&) const = default;
};

// A file attached to a document.
struct AttachmentInfo {
    qint64 id = 0;
    qint64 articleId = 0;
    QString fileName;
    // Bytes.
    qint64 fileSize = 0;
    std::optional<QString> subject;
    std::optional<QString> mimeType;
    std::optional<QString> fileUrl;
    std::optional<QString> createdAt;
    // The `attachments` row the entry was read from; none for an entry of the service's list.
    std::optional<qint64> localRowId;

    static AttachmentInfo fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const AttachmentInfo&) const = default;
};

// An annotation of a note as the service keeps it. Named apart from `Annotation`, the row of the
// learning-document annotations table, which shares the namespace.
struct NoteAnnotation {
    qint64 id = 0;
    QString selectedText;
    // The annotation's note.
    QString content;
    std::optional<qint64> startIndex;
    std::optional<qint64> endIndex;
    // The id of the local row the annotation was read from; none for one of the service's list.
    std::optional<QString> localRowId;

    static NoteAnnotation fromJson(const Json& json);
    bool operator==(const NoteAnnotation&) const = default;
};

// A book the learner reads from the notes library, with the folder that holds it.
struct BookRecord {
    qint64 id = 0;
    qint64 bookId = 0;
    std::optional<qint64> folderId;

    static BookRecord fromJson(const Json& json);
    bool operator==(const BookRecord&) const = default;
};

} // namespace kestrine
