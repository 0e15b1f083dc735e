#pragma once

#include "core/async/clock.h"
#include "core/async/keyed_async_lock.h"
#include "core/persistence/tables/library_tables.h"
#include "core/persistence/tables/note_annotation_tables.h"
#include "core/persistence/tables/sync_tables.h"
#include "core/persistence/tables/vocabulary_tables.h"
#include "core/persistence/watch_subscription.h"
#include "core/session/account_guard.h"
#include "features/notes/data/local_note_file_store.h"
#include "features/notes/domain/analysis_models.h"
#include "features/notes/domain/note_models.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class AppDatabase;
class Executor;

// The side data of the notes' articles in the local database (annotations, vocabulary, sentences,
// attachments) and the merges of the service's lists into it. Merges of one article, and the
// backfill of one note's attachment rows, run one at a time: each looks a row up and then writes
// it, and two interleaved runs would insert the same row twice, after which every single-row
// lookup of that article fails for good. Share one store per database (see
// `articleSideDataStoreProvider`), so that every caller goes through the same lock.
class ArticleSideDataStore final : public std::enable_shared_from_this<ArticleSideDataStore> {
public:
    // `clock` gives the update times the merges write.
    ArticleSideDataStore(std::shared_ptr<AppDatabase> db, std::shared_ptr<Clock> clock)
        : _db(std::move(db))
        , _clock(std::move(clock))
    {
    }

    const std::shared_ptr<AppDatabase>& database() const { return _db; }

    // Live annotations of the note whose article row is `articleId`, of any owner.
    QCoro::Task<std::vector<NoteAnnotation>> annotations(qint64 articleId);
    // Follows the article's words in `local_vocabularies` (of any owner): delivers them at once and
    // again after every committed write to the table, also when they did not change.
    WatchSubscription watchLocalVocabularies(qint64 articleId,
        std::function<void(std::vector<SentenceWordInfo>)> onWords, std::function<void(std::exception_ptr)> onError);
    QCoro::Task<std::vector<SentenceItem>> localSentences(qint64 articleId);
    QCoro::Task<std::vector<AttachmentInfo>> articleAttachments(qint64 articleId);
    // The attachment rows of a note by its id (`doc_id`).
    QCoro::Task<std::vector<AttachmentInfo>> noteAttachmentRows(QString noteId);
    // Lists the files of the note's attachment folder and gives each a row (`doc_id` = the note id);
    // a file that cannot be read or recorded is left out from there on. Hold `noteLockKey` around
    // the look at the rows and this backfill, so the files are recorded once.
    QCoro::Task<std::vector<AttachmentInfo>> backfillNoteAttachments(QString noteId, LocalNoteFileStore files);
    static QString noteLockKey(const QString& noteId) { return QStringLiteral("note:") + noteId; }

    // The article's id on the service: its row (deleted or not), then `articleServerId`. For the
    // work of `account`, none also when the row names another account (`AccountGuard::mayChange`):
    // that account's side data is its own to fetch, never asked for with this account's token nor
    // stored under this one's session.
    QCoro::Task<std::optional<qint64>> resolveServerArticleId(
        qint64 articleId, std::optional<AccountGuard> account = std::nullopt);
    // `server_article_id` when set, else `sync_id` read as a decimal integer, else none.
    static std::optional<qint64> articleServerId(const Article& row);

    // The service's sentences into `local_sentences`, matched by article and exact text. `through`
    // runs the statements instead of the store's database (a pull's or a list's, which refuses its
    // writes once the account it works for is gone).
    QCoro::Task<> mergeServerSentencesToDb(qint64 articleId, std::vector<SentenceItem> sentences, qint64 ownerId = 0,
        std::shared_ptr<Executor> through = nullptr);
    // The service's attachments into `attachments`, matched by article and service id; `through` as
    // above.
    QCoro::Task<> mergeAttachmentsToDb(
        qint64 articleId, std::vector<AttachmentInfo> attachments, std::shared_ptr<Executor> through = nullptr);

    static NoteAnnotation annotationFromRow(const NoteAnnotationRow& row);
    static SentenceWordInfo wordFromRow(const LocalVocabulary& row);
    static SentenceItem sentenceFromRow(const LocalSentence& row);
    static AttachmentInfo attachmentFromRow(const Attachment& row);

    KeyedAsyncLock& locks() { return _locks; }
    static QString articleLockKey(qint64 articleId) { return QStringLiteral("article:") + QString::number(articleId); }

private:
    std::shared_ptr<AppDatabase> _db;
    std::shared_ptr<Clock> _clock;
    KeyedAsyncLock _locks;
};

} // namespace kestrine
