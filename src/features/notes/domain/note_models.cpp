/*
 * Builds the notes value types from JSON and turns saved sentences and attachments back into JSON.
 * Every fromJson first makes sure it was given an object, then reads key by key into a local value
 * that is returned only at the end, so a throw on the way leaves no half-filled model with the
 * caller. Keys without a field of their own go through the dropped-key helpers, which read and
 * discard. The two toJson methods share the put-optional helpers, which leave a key out when there
 * is no value.
 */
#include "features/notes/domain/note_models.h"

#include "core/errors/app_failure.h"

namespace kestrine {

namespace {

using namespace json;

// Every model is built from one object; anything else is the wrong kind as a whole.
void noteModelRequireObject(const Json& value, const char* type)
{
    // JSON null is no object either, so a null reply throws here instead of giving a model of
    // defaults. An empty object passes, and its missing keys are left to the readers.
    if (!value.is_object()) {
        throw FormatError(QStringLiteral("%1 should be built from an object, got %2")
                              .arg(QLatin1String(type), QLatin1String(value.type_name())));
    }
}

// Keys the models do not keep but whose kind is still checked, as a reply of the wrong shape must
// fail whole rather than half-parse.
void noteModelCheckDroppedText(const Json& json, std::string_view key)
{
    (void)readOptionalString(json, key);
}

// The read is made only for the throw it can cause. Removing a call that uses this would let a
// reply with, say, a text in that key parse as if it were well formed.
void noteModelCheckDroppedNumber(const Json& json, std::string_view key)
{
    (void)readOptionalDouble(json, key);
}

// The same kind check for true/false keys, with the value discarded.
void noteModelCheckDroppedFlag(const Json& json, std::string_view key)
{
    (void)readOptionalBool(json, key);
}

// An absent value writes no key at all, not a null. An empty text is still a value and is written
// as "", so "none" and "empty" stay distinct in the output.
void noteModelPutOptional(Json& out, const char* key, const std::optional<QString>& value)
{
    if (value) {
        out[key] = str(*value);
    }
}

// The test asks whether there is a number, not whether it is non-zero: a startIndex of 0 is
// written as 0, while none leaves the key out.
void noteModelPutOptional(Json& out, const char* key, const std::optional<qint64>& value)
{
    if (value) {
        out[key] = *value;
    }
}

} // namespace

// The reads run in order and the first wrong kind throws, so a reply with several bad keys reports
// only the earliest one read here.
LibraryItem LibraryItem::fromJson(const Json& json)
{
    noteModelRequireObject(json, "LibraryItem");
    LibraryItem item;
    item.id = readString(json, "id");
    item.name = readString(json, "name");
    noteModelCheckDroppedText(json, "path");
    item.updatedAt = readString(json, "updatedAt");
    noteModelCheckDroppedNumber(json, "folderId");
    item.articleId = readOptionalInt(json, "articleId");
    item.isEncrypted = readBool(json, "isEncrypted");
    item.syncId = readOptionalString(json, "syncId");
    return item;
}

FolderDTO FolderDTO::fromJson(const Json& json)
{
    noteModelRequireObject(json, "FolderDTO");
    FolderDTO folder;
    folder.id = readInt(json, "id");
    folder.name = readString(json, "name");
    folder.sortOrder = readInt(json, "sortOrder");
    folder.itemCount = readInt(json, "itemCount");
    folder.parentId = readOptionalInt(json, "parentId");
    noteModelCheckDroppedNumber(json, "remoteId");
    noteModelCheckDroppedFlag(json, "isLocalOnly");
    folder.syncId = readOptionalString(json, "syncId");
    return folder;
}

// Here updatedAt is checked and dropped, while LibraryItem keeps it. A caller that needs the time
// has to take it from the list entry.
LibraryDoc LibraryDoc::fromJson(const Json& json)
{
    noteModelRequireObject(json, "LibraryDoc");
    LibraryDoc doc;
    doc.id = readString(json, "id");
    doc.name = readString(json, "name");
    noteModelCheckDroppedText(json, "path");
    doc.content = readString(json, "content");
    noteModelCheckDroppedText(json, "updatedAt");
    noteModelCheckDroppedNumber(json, "articleId");
    return doc;
}

// Neither key is required: an object holding neither gives a value equal to empty(), so comparing
// with empty() does not tell the two cases apart.
CrawledArticle CrawledArticle::fromJson(const Json& json)
{
    noteModelRequireObject(json, "CrawledArticle");
    CrawledArticle article;
    article.content = readOptionalString(json, "content");
    article.title = readOptionalString(json, "title");
    return article;
}

// The shared value is made on the first call and lives until the program ends, so the returned
// reference may be kept.
const CrawledArticle& CrawledArticle::empty()
{
    static const CrawledArticle none;
    return none;
}

// localRowId is not read from JSON and stays none. Code that builds the item from a local row has
// to set it itself.
SentenceItem SentenceItem::fromJson(const Json& json)
{
    noteModelRequireObject(json, "SentenceItem");
    SentenceItem item;
    item.id = readInt(json, "id");
    item.articleId = readInt(json, "articleId");
    item.sentenceText = readString(json, "sentenceText");
    item.remark = readOptionalString(json, "remark");
    item.tags = readOptionalString(json, "tags");
    item.startIndex = readOptionalInt(json, "startIndex");
    item.endIndex = readOptionalInt(json, "endIndex");
    item.createdAt = readOptionalString(json, "createdAt");
    return item;
}

// Leaves localRowId out, so an item sent through toJson and fromJson comes back without its link
// to the local row and no longer compares equal if it had one.
Json SentenceItem::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["articleId"] = articleId;
    out["sentenceText"] = str(sentenceText);
    noteModelPutOptional(out, "remark", remark);
    noteModelPutOptional(out, "tags", tags);
    noteModelPutOptional(out, "startIndex", startIndex);
    noteModelPutOptional(out, "endIndex", endIndex);
    noteModelPutOptional(out, "createdAt", createdAt);
    return out;
}

AttachmentInfo AttachmentInfo::fromJson(const Json& json)
{
    noteModelRequireObject(json, "AttachmentInfo");
    AttachmentInfo info;
    info.id = readInt(json, "id");
    info.articleId = readInt(json, "articleId");
    // Older replies name the file "name"; it is read (and kind-checked) only when "fileName" is missing.
    if (std::optional<QString> fileName = readOptionalString(json, "fileName")) {
        // A present but empty "fileName" still counts as found: {"fileName": "", "name": "a.pdf"}
        // gives an empty name, not "a.pdf".
        info.fileName = *fileName;
    } else {
        info.fileName = readString(json, "name");
    }
    info.fileSize = readInt(json, "fileSize");
    info.subject = readOptionalString(json, "subject");
    info.mimeType = readOptionalString(json, "mimeType");
    info.fileUrl = readOptionalString(json, "fileUrl");
    info.createdAt = readOptionalString(json, "createdAt");
    return info;
}

// The name goes out as "fileName", the key fromJson tries first, so the fallback to "name" is not
// needed when reading this output back. As with sentences, localRowId is not written.
Json AttachmentInfo::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["articleId"] = articleId;
    out["fileName"] = str(fileName);
    out["fileSize"] = fileSize;
    noteModelPutOptional(out, "subject", subject);
    noteModelPutOptional(out, "mimeType", mimeType);
    noteModelPutOptional(out, "fileUrl", fileUrl);
    noteModelPutOptional(out, "createdAt", createdAt);
    return out;
}

// The two indexes are taken as sent: either may be missing alone, and nothing here compares them
// with each other or with the length of selectedText.
NoteAnnotation NoteAnnotation::fromJson(const Json& json)
{
    noteModelRequireObject(json, "NoteAnnotation");
    NoteAnnotation annotation;
    annotation.id = readInt(json, "id");
    noteModelCheckDroppedNumber(json, "articleId");
    annotation.selectedText = readString(json, "selectedText");
    annotation.content = readString(json, "content");
    annotation.startIndex = readOptionalInt(json, "startIndex");
    annotation.endIndex = readOptionalInt(json, "endIndex");
    noteModelCheckDroppedText(json, "createdAt");
    noteModelCheckDroppedText(json, "updatedAt");
    return annotation;
}

// Only the two ids and the folder are kept; the remaining keys are read just for their kind.
BookRecord BookRecord::fromJson(const Json& json)
{
    noteModelRequireObject(json, "BookRecord");
    BookRecord record;
    record.id = readInt(json, "id");
    record.bookId = readInt(json, "bookId");
    noteModelCheckDroppedText(json, "bookName");
    noteModelCheckDroppedNumber(json, "articleId");
    record.folderId = readOptionalInt(json, "folderId");
    noteModelCheckDroppedNumber(json, "chapterCount");
    noteModelCheckDroppedText(json, "createdTime");
    noteModelCheckDroppedText(json, "updatedTime");
    return record;
}

} // namespace kestrine
