/*
 * Reads a note's annotations, words, sentences and attachments from the local database as domain
 * objects, and merges the service's lists into the same tables. Reads go through one
 * select-and-map helper or, for words, a watch that maps rows on each delivery. Each merge holds
 * the article's lock, looks up a row for every item, then inserts or updates it. Merges can write
 * through an executor the caller supplies. Service ids and local row ids are kept apart: a mapped
 * entry's id may be the service's, while localRowId is the table's key.
 */
#include "features/notes/data/article_side_data_store.h"

#include "core/persistence/app_database.h"
#include "core/persistence/single_row.h"
#include "core/text/text_util.h"

namespace kestrine {

namespace {

// A decimal integer, as the service's numeric sync ids are written; anything else is none.
std::optional<qint64> sideDataParseInteger(const QString& text)
{
    bool ok = false;
    // The whole text must be a number that fits 64 bits: "42" gives 42, while "42a", an empty text
    // or an overflowing number gives none.
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<QString> sideDataIsoTime(const QDateTime& time)
{
    return text::localIsoWithMillis(time);
}

QString sideDataTextOrEmpty(const std::optional<QString>& text)
{
    return text.value_or(QString());
}

// The rows of table T that `query` selects, each mapped to a list entry.
template <class T, class Item>
QCoro::Task<std::vector<Item>> sideDataSelectMapped(
    std::shared_ptr<AppDatabase> db, Query query, Item (*map)(const typename T::RowType&))
{
    // The coroutine holds its own database pointer, so the caller's store may go away during the
    // wait.
    auto selecting = db->select<T>(std::move(query));
    const auto rows = co_await std::move(selecting);
    std::vector<Item> items;
    items.reserve(rows.size());
    for (const auto& row : rows) {
        items.push_back(map(row));
    }
    co_return items;
}

} // namespace

NoteAnnotation ArticleSideDataStore::annotationFromRow(const NoteAnnotationRow& row)
{
    NoteAnnotation annotation;
    const std::optional<qint64> numeric = sideDataParseInteger(row.id);
    // A row id such as "17" becomes 17; other text is hashed with a fixed seed, so equal ids give
    // equal numbers within a run. Hashes can collide or come out negative, so use localRowId to
    // find the row again.
    annotation.id = numeric ? *numeric : qint64(qHash(row.id, 0));
    annotation.selectedText = row.selectedText;
    annotation.content = row.note;
    annotation.startIndex = row.startOffset;
    annotation.endIndex = row.endOffset;
    annotation.localRowId = row.id;
    return annotation;
}

SentenceWordInfo ArticleSideDataStore::wordFromRow(const LocalVocabulary& row)
{
    return SentenceWordInfo { row.word, row.phonetic, row.pos, row.meaningCn, row.definitionEn, row.category,
        row.frequency };
}

SentenceItem ArticleSideDataStore::sentenceFromRow(const LocalSentence& row)
{
    SentenceItem item;
    // The service's id wins once it is known: row 8 with server id 120 gives id 120 and localRowId
    // 8. Local edits and deletes therefore need localRowId, because id may match another row's
    // key.
    item.id = row.serverId.value_or(row.id);
    item.articleId = row.articleId;
    item.sentenceText = row.sentenceText;
    item.remark = row.remark;
    item.tags = row.tags;
    item.startIndex = row.startIndex;
    item.endIndex = row.endIndex;
    item.createdAt = sideDataIsoTime(row.createdAt);
    item.localRowId = row.id;
    return item;
}

AttachmentInfo ArticleSideDataStore::attachmentFromRow(const Attachment& row)
{
    AttachmentInfo info;
    info.id = row.serverAttachmentId.value_or(row.id);
    // A row recorded for a note by docId alone has no article id and shows 0 here.
    info.articleId = row.articleId.value_or(0);
    info.fileName = row.fileName;
    info.fileSize = row.fileSize;
    info.subject = row.subject;
    info.mimeType = row.mimeType;
    info.fileUrl = row.fileUrl;
    info.createdAt = sideDataIsoTime(row.createdAt);
    info.localRowId = row.id;
    return info;
}

// The explicit server id comes first. Without it a numeric syncId stands in, so "345" gives 345,
// while a syncId that isn't a number means the article has no server id.
std::optional<qint64> ArticleSideDataStore::articleServerId(const Article& row)
{
    if (row.serverArticleId) {
        return row.serverArticleId;
    }
    return row.syncId ? sideDataParseInteger(*row.syncId) : std::nullopt;
}

QCoro::Task<std::vector<NoteAnnotation>> ArticleSideDataStore::annotations(qint64 articleId)
{
    // Annotations are keyed by text, so the article id is compared in its decimal form. Rows with
    // a deletion time stay in the table but are left out of the list.
    const QString documentId = QString::number(articleId);
    return sideDataSelectMapped<NoteAnnotationsTable>(_db,
        { .where = NoteAnnotationsTable::documentId == documentId && NoteAnnotationsTable::deletedAt.isNull() },
        &annotationFromRow);
}

WatchSubscription ArticleSideDataStore::watchLocalVocabularies(qint64 articleId,
    std::function<void(std::vector<SentenceWordInfo>)> onWords, std::function<void(std::exception_ptr)> onError)
{
    // The row callback captures only onWords and not the store, so it can run without touching
    // this object. Ordering by id gives the words a steady order from one delivery to the next.
    return _db->watch<LocalVocabulariesTable>(
        { .where = LocalVocabulariesTable::articleId == articleId, .orderBy = { LocalVocabulariesTable::id.asc() } },
        [onWords = std::move(onWords)](std::vector<LocalVocabulary> rows) {
            std::vector<SentenceWordInfo> words;
            words.reserve(rows.size());
            for (const LocalVocabulary& row : rows) {
                words.push_back(wordFromRow(row));
            }
            onWords(std::move(words));
        },
        std::move(onError));
}

QCoro::Task<std::vector<SentenceItem>> ArticleSideDataStore::localSentences(qint64 articleId)
{
    return sideDataSelectMapped<LocalSentencesTable>(_db,
        { .where = LocalSentencesTable::articleId == articleId, .orderBy = { LocalSentencesTable::id.asc() } },
        &sentenceFromRow);
}

QCoro::Task<std::vector<AttachmentInfo>> ArticleSideDataStore::articleAttachments(qint64 articleId)
{
    return sideDataSelectMapped<AttachmentsTable>(_db,
        { .where = AttachmentsTable::articleId == articleId, .orderBy = { AttachmentsTable::id.asc() } },
        &attachmentFromRow);
}

QCoro::Task<std::vector<AttachmentInfo>> ArticleSideDataStore::noteAttachmentRows(QString noteId)
{
    // This looks rows up by docId, not articleId, so it finds those that backfillNoteAttachments
    // records.
    return sideDataSelectMapped<AttachmentsTable>(_db,
        { .where = AttachmentsTable::docId == noteId, .orderBy = { AttachmentsTable::id.asc() } }, &attachmentFromRow);
}

// Lists the note's attachment files and records a row for each. It takes no lock and doesn't look
// for existing rows: buildLocalArticleAttachments calls it holding the note's lock, after finding
// none.
QCoro::Task<std::vector<AttachmentInfo>> ArticleSideDataStore::backfillNoteAttachments(
    QString noteId, LocalNoteFileStore files)
{
    auto self = shared_from_this();
    auto listing = files.listAttachmentFileNames(noteId);
    const QStringList names = co_await std::move(listing);
    std::vector<AttachmentInfo> out;
    for (const QString& name : names) {
        try {
            auto reading = files.readAttachment(noteId, name);
            const QByteArray bytes = co_await std::move(reading);
            AttachmentInfo info;
            info.fileName = name;
            info.fileSize = bytes.size();
            // The entry is added before the insert, so a file that was read is still listed when
            // recording it fails, just without a row id from the insert. A file that can't be read
            // is not listed at all.
            out.push_back(info);
            auto record = AttachmentsCompanion::insert(
                { .fileName = name, .fileSize = qint64(bytes.size()) }, { .docId = std::optional<QString>(noteId) });
            auto inserting = _db->insert(std::move(record), InsertMode::InsertOrIgnore);
            const qint64 rowId = co_await std::move(inserting);
            out.back().localRowId = rowId;
        } catch (const std::exception&) {
            // This file is skipped from here on; the others still get their rows.
        }
    }
    co_return out;
}

QCoro::Task<std::optional<qint64>> ArticleSideDataStore::resolveServerArticleId(
    qint64 articleId, std::optional<AccountGuard> account)
{
    auto self = shared_from_this();
    auto looking = selectSingle<ArticlesTable>(*_db, { .where = ArticlesTable::id == articleId });
    const std::optional<Article> row = co_await std::move(looking);
    if (!row) {
        co_return std::nullopt;
    }
    // With an account given, a note it may not change is treated as having no server id, so
    // callers send no request for it. Without an account this check is skipped.
    if (account && !account->mayChange(row->userId)) {
        co_return std::nullopt;
    }
    co_return articleServerId(*row);
}

QCoro::Task<> ArticleSideDataStore::mergeServerSentencesToDb(
    qint64 articleId, std::vector<SentenceItem> sentences, qint64 ownerId, std::shared_ptr<Executor> through)
{
    // Keeps the store alive through the waits. It is declared before the lock guard, so it is
    // released after it and _locks outlives the guard.
    auto self = shared_from_this();
    // The caller's executor carries both the lookups and the writes; without one they go straight
    // to the database.
    const std::shared_ptr<Executor> db = through ? std::move(through) : std::shared_ptr<Executor>(_db);
    // The lock covers lookup and write together. Otherwise two merges running at once could both
    // find no row and insert the same item twice. Attachment merges use the same key, so for one
    // article the two kinds also take turns.
    auto acquiring = _locks.acquire(articleLockKey(articleId));
    const KeyedAsyncLock::Guard guard = co_await std::move(acquiring);
    for (const SentenceItem& sentence : sentences) {
        // Sentences match by text within the article, not by server id. A sentence saved locally
        // is thus joined to the service's entry instead of being doubled, and a text listed twice
        // updates the row its first occurrence inserted.
        auto looking = selectSingle<LocalSentencesTable>(*db,
            { .where = LocalSentencesTable::articleId == articleId
                    && LocalSentencesTable::sentenceText == sentence.sentenceText });
        const std::optional<LocalSentence> existing = co_await std::move(looking);
        if (!existing) {
            auto record = LocalSentencesCompanion::insert(
                { .ownerId = ownerId, .articleId = articleId, .sentenceText = sentence.sentenceText },
                { .remark = sentence.remark,
                    .tags = sentence.tags,
                    .startIndex = sentence.startIndex,
                    .endIndex = sentence.endIndex,
                    .serverId = std::optional<qint64>(sentence.id) });
            auto inserting = db->insert(std::move(record));
            co_await std::move(inserting);
            continue;
        }
        // Owner, article and text aren't among the changes, so an existing row keeps its owner
        // whatever ownerId was passed.
        LocalSentencesCompanion changes { .remark = sentence.remark,
            .tags = sentence.tags,
            .startIndex = sentence.startIndex,
            .endIndex = sentence.endIndex,
            .syncStatus = QStringLiteral("synced"),
            .serverId = std::optional<qint64>(sentence.id),
            .updatedAt = _clock->now() };
        auto updating = db->update(std::move(changes), LocalSentencesTable::id == existing->id);
        co_await std::move(updating);
    }
}

QCoro::Task<> ArticleSideDataStore::mergeAttachmentsToDb(
    qint64 articleId, std::vector<AttachmentInfo> attachments, std::shared_ptr<Executor> through)
{
    auto self = shared_from_this();
    const std::shared_ptr<Executor> db = through ? std::move(through) : std::shared_ptr<Executor>(_db);
    auto acquiring = _locks.acquire(articleLockKey(articleId));
    const KeyedAsyncLock::Guard guard = co_await std::move(acquiring);
    for (const AttachmentInfo& attachment : attachments) {
        // The id is the key for matching below, so an entry with 0 or a negative id is not stored.
        if (attachment.id < 1) {
            continue;
        }
        // Attachments match by server id, not by name: a renamed file updates its row, and two
        // files of the same name keep separate rows.
        auto looking = selectSingle<AttachmentsTable>(*db,
            { .where
                = AttachmentsTable::articleId == articleId && AttachmentsTable::serverAttachmentId == attachment.id });
        const std::optional<Attachment> existing = co_await std::move(looking);
        // These three always hold a value, an empty text when the service gave none, so the insert
        // and the update treat a missing field alike.
        const std::optional<QString> subject = sideDataTextOrEmpty(attachment.subject);
        const std::optional<QString> mimeType = sideDataTextOrEmpty(attachment.mimeType);
        const std::optional<QString> fileUrl = sideDataTextOrEmpty(attachment.fileUrl);
        if (!existing) {
            auto record
                = AttachmentsCompanion::insert({ .fileName = attachment.fileName, .fileSize = attachment.fileSize },
                    { .articleId = std::optional<qint64>(articleId),
                        .subject = subject,
                        .mimeType = mimeType,
                        .fileUrl = fileUrl,
                        .serverAttachmentId = std::optional<qint64>(attachment.id),
                        .syncStatus = QStringLiteral("synced") });
            auto inserting = db->insert(std::move(record));
            co_await std::move(inserting);
            continue;
        }
        // The article and server ids are left out because the lookup has just matched on both.
        AttachmentsCompanion changes { .fileName = attachment.fileName,
            .fileSize = attachment.fileSize,
            .subject = subject,
            .mimeType = mimeType,
            .fileUrl = fileUrl,
            .syncStatus = QStringLiteral("synced"),
            .updatedAt = _clock->now() };
        auto updating = db->update(std::move(changes), AttachmentsTable::id == existing->id);
        co_await std::move(updating);
    }
}

} // namespace kestrine
