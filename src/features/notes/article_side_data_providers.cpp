// The side data of one note (annotations, vocabulary, sentences, attachments), the local sentence
// edits and the bytes of an attachment.
#include "features/notes/notes_build_guard.h"
#include "features/notes/notes_providers.h"

#include "core/errors/file_system_error.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/single_row.h"
#include "core/persistence/watch_stream.h"
#include "core/session/account_guard.h"

#include <QHash>
#include <QPointer>

namespace kestrine {

namespace {

// The local words first, then the service's: a word on both sides keeps the local place and takes
// the service's entry. Words compare exactly.
std::vector<SentenceWordInfo> sideDataMergeWords(
    std::vector<SentenceWordInfo> local, const std::vector<SentenceWordInfo>& remote)
{
    QHash<QString, size_t> places;
    std::vector<SentenceWordInfo> merged;
    merged.reserve(local.size() + remote.size());
    const auto put = [&places, &merged](SentenceWordInfo entry) {
        auto it = places.constFind(entry.word);
        if (it != places.constEnd()) {
            merged[*it] = std::move(entry);
            return;
        }
        places.insert(entry.word, merged.size());
        merged.push_back(std::move(entry));
    };
    for (SentenceWordInfo& entry : local) {
        put(std::move(entry));
    }
    for (const SentenceWordInfo& entry : remote) {
        put(entry);
    }
    return merged;
}

// Sentences and attachments are listed alike: the local rows when there are any (refreshed from
// the service behind them), else the service's list, which is stored on the way.
template <class Item> struct SideDataList {
    QCoro::Task<std::vector<Item>> (ArticleSideDataStore::*readLocal)(qint64);
    QCoro::Task<std::vector<Item>> (LibraryRemoteService::*fetch)(qint64);
    // Stores what the service listed, each write through `writes`; awaited for sentences, left
    // running for attachments.
    QCoro::Task<> (*merge)(
        std::shared_ptr<ArticleSideDataStore>, qint64, std::vector<Item>, std::shared_ptr<Executor> writes);
    bool awaitMerge;
};

QCoro::Task<> sideDataMergeSentences(std::shared_ptr<ArticleSideDataStore> store, qint64 articleId,
    std::vector<SentenceItem> sentences, std::shared_ptr<Executor> writes)
{
    auto merging = store->mergeServerSentencesToDb(articleId, std::move(sentences), 0, std::move(writes));
    co_await std::move(merging);
}

// Runs while nobody waits for it: its failures stay here.
QCoro::Task<> sideDataMergeAttachments(std::shared_ptr<ArticleSideDataStore> store, qint64 articleId,
    std::vector<AttachmentInfo> attachments, std::shared_ptr<Executor> writes)
{
    try {
        auto merging = store->mergeAttachmentsToDb(articleId, std::move(attachments), std::move(writes));
        co_await std::move(merging);
    } catch (...) {
    }
}

const SideDataList<SentenceItem> kSentenceList { &ArticleSideDataStore::localSentences,
    &LibraryRemoteService::getSentences, &sideDataMergeSentences, true };
const SideDataList<AttachmentInfo> kAttachmentList { &ArticleSideDataStore::articleAttachments,
    &LibraryRemoteService::getAttachments, &sideDataMergeAttachments, false };

// The service's list of the article, stored through the kind's merge; none without a server id, or
// when the note is another account's. Asked and stored for `account` only: the request carries its
// token, and once another account (or nobody) holds the session nothing more goes out and nothing
// of what came back is stored.
template <class Item>
QCoro::Task<std::optional<std::vector<Item>>> sideDataFetchAndStore(
    SideDataList<Item> kind, std::shared_ptr<ArticleSideDataStore> store, AccountGuard account, qint64 articleId)
{
    auto resolving = store->resolveServerArticleId(articleId, account);
    const std::optional<qint64> serverId = co_await std::move(resolving);
    if (!serverId) {
        co_return std::nullopt;
    }
    const std::shared_ptr<LibraryRemoteService> service = libraryServiceFor(account);
    auto fetching = ((*service).*kind.fetch)(*serverId);
    std::vector<Item> items = co_await std::move(fetching);
    auto merging = kind.merge(store, articleId, items, account.writesTo(store->database()));
    if (kind.awaitMerge) {
        co_await std::move(merging);
    }
    co_return items;
}

// A refresh in the background: its failures are nobody's business, and what it writes shows at
// the list's next build.
template <class Item>
QCoro::Task<> sideDataRefresh(
    SideDataList<Item> kind, std::shared_ptr<ArticleSideDataStore> store, AccountGuard account, qint64 articleId)
{
    try {
        auto refreshing = sideDataFetchAndStore(kind, std::move(store), std::move(account), articleId);
        co_await std::move(refreshing);
    } catch (...) {
    }
}

template <class Item>
QCoro::Task<std::vector<Item>> sideDataBuildList(Ref& ref, LearnersOwn<qint64> article, SideDataList<Item> kind)
{
    const std::shared_ptr<ArticleSideDataStore> store = ref.watch(articleSideDataStoreProvider);
    const NotesBuildGuard guard(ref);
    // The key's account, when it works with the service (none for the local learner); a list of a
    // stay that has ended reads nothing.
    const AccountGuard learner = article.learner.guard();
    if (!learner.holds()) {
        co_return {};
    }
    const std::optional<AccountGuard> account = learner.forService();
    const qint64 articleId = article.item;
    auto reading = ((*store).*kind.readLocal)(articleId);
    std::vector<Item> local = co_await std::move(reading);
    guard.check();
    if (!local.empty()) {
        if (account) {
            sideDataRefresh(kind, store, *account, articleId);
        }
        co_return local;
    }
    if (!account) {
        co_return {};
    }
    // A new client builds the list again; its requests go through the account's view of it.
    (void)ref.watch(libraryRemoteServiceProvider);
    try {
        auto fetching = sideDataFetchAndStore(kind, store, *account, articleId);
        std::optional<std::vector<Item>> fetched = co_await std::move(fetching);
        co_return fetched.value_or(std::vector<Item>());
    } catch (...) {
        co_return {};
    }
}

} // namespace

QCoro::Task<std::vector<NoteAnnotation>> buildArticleAnnotations(Ref& ref, qint64 articleId)
{
    const std::shared_ptr<ArticleSideDataStore> store = ref.watch(articleSideDataStoreProvider);
    auto reading = store->annotations(articleId);
    co_return co_await std::move(reading);
}

void watchArticleLocalVocabularies(Ref& ref, const qint64& articleId, StreamSink<std::vector<SentenceWordInfo>> sink)
{
    const std::shared_ptr<ArticleSideDataStore> store = ref.watch(articleSideDataStoreProvider);
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return store->watchLocalVocabularies(articleId, std::move(onData), std::move(onError));
    });
}

QCoro::Task<std::vector<SentenceWordInfo>> buildArticleVocabularies(Ref& ref, const LearnersOwn<qint64>& article)
{
    const std::shared_ptr<ArticleSideDataStore> store = ref.watch(articleSideDataStoreProvider);
    const NotesBuildGuard guard(ref);
    const AccountGuard learner = article.learner.guard();
    if (!learner.holds()) {
        co_return {};
    }
    const std::optional<AccountGuard> account = learner.forService();
    const qint64 articleId = article.item;
    // The local words follow the table: when they change (a word deleted in the vocabulary book,
    // words added by the AI actions or a pull) the list is built again, so the note's panel and its
    // count follow. Writes that leave them as they were build nothing again.
    // The member outlives the wait, which refers to it.
    const auto localWords = articleLocalVocabulariesProvider(articleId);
    auto reading = ref.container().future(localWords);
    co_await std::move(reading);
    guard.check();
    std::vector<SentenceWordInfo> local = ref.watch(localWords).value();
    if (!account) {
        co_return local;
    }
    (void)ref.watch(libraryRemoteServiceProvider);
    std::vector<SentenceWordInfo> remote;
    try {
        // Another account's note keeps its local words: its list is that account's to ask for.
        auto resolving = store->resolveServerArticleId(articleId, account);
        const std::optional<qint64> serverId = co_await std::move(resolving);
        if (!serverId) {
            co_return local;
        }
        const std::shared_ptr<LibraryRemoteService> service = libraryServiceFor(*account);
        auto fetching = service->getVocabulariesByArticle(*serverId);
        remote = co_await std::move(fetching);
    } catch (...) {
        co_return local;
    }
    co_return sideDataMergeWords(std::move(local), remote);
}

QCoro::Task<std::vector<SentenceItem>> buildArticleSentences(Ref& ref, const LearnersOwn<qint64>& article)
{
    return sideDataBuildList(ref, article, kSentenceList);
}

QCoro::Task<std::vector<AttachmentInfo>> buildArticleAttachments(Ref& ref, const LearnersOwn<qint64>& article)
{
    return sideDataBuildList(ref, article, kAttachmentList);
}

QCoro::Task<std::vector<AttachmentInfo>> buildLocalArticleAttachments(Ref& ref, QString noteId)
{
    const std::shared_ptr<ArticleSideDataStore> store = ref.watch(articleSideDataStoreProvider);
    const NotesBuildGuard guard(ref);
    // One look at the rows and one backfill at a time, so a rebuild meanwhile records no file twice.
    auto acquiring = store->locks().acquire(ArticleSideDataStore::noteLockKey(noteId));
    const KeyedAsyncLock::Guard lock = co_await std::move(acquiring);
    auto reading = store->noteAttachmentRows(noteId);
    std::vector<AttachmentInfo> rows = co_await std::move(reading);
    if (!rows.empty()) {
        co_return rows;
    }
    guard.check();
    (void)ref.watch(localNoteFileStoreInitProvider);
    auto storing = ref.container().future(localNoteFileStoreInitProvider);
    const LocalNoteFileStore files = co_await std::move(storing);
    auto backfilling = store->backfillNoteAttachments(noteId, files);
    co_return co_await std::move(backfilling);
}

QCoro::Task<qint64> saveLocalSentence(std::shared_ptr<AppDatabase> db, qint64 articleId, std::optional<QString> remark,
    QString sentenceText, std::optional<QString> tags)
{
    auto record = LocalSentencesCompanion::insert(
        { .ownerId = 0, .articleId = articleId, .sentenceText = sentenceText }, { .remark = remark, .tags = tags });
    auto inserting = db->insert(std::move(record));
    co_return co_await std::move(inserting);
}

QCoro::Task<> deleteLocalSentence(std::shared_ptr<AppDatabase> db, qint64 rowId)
{
    auto deleting = db->deleteWhere<LocalSentencesTable>(LocalSentencesTable::id == rowId);
    co_await std::move(deleting);
}

QCoro::Task<std::optional<QByteArray>> resolveAttachmentBytes(
    ProviderContainer& container, AccountGuard learner, QString noteId, QString fileName)
{
    const QPointer<ProviderContainer> access = &container;
    // The learner the bytes are asked for.
    const AccountGuard began = std::move(learner);
    auto storing = container.future(localNoteFileStoreInitProvider);
    const LocalNoteFileStore files = co_await std::move(storing);
    try {
        auto reading = files.readAttachment(noteId, fileName);
        co_return co_await std::move(reading);
    } catch (const FileSystemError&) {
        // Not on this device: the service may have it.
    }
    if (!access || !began.usesService()) {
        co_return std::nullopt;
    }
    try {
        const std::shared_ptr<AppDatabase> db = access->read(appDatabaseProvider);
        auto findingArticle
            = selectSingle<ArticlesTable>(*db, { .where = ArticlesTable::fileName == noteId + QStringLiteral(".md") });
        const std::optional<Article> article = co_await std::move(findingArticle);
        const std::optional<qint64> serverId = article ? ArticleSideDataStore::articleServerId(*article) : std::nullopt;
        // Only the note's own account asks its service for the note's files: with another account's
        // token the service would answer with that account's file of the same ids.
        const std::optional<AccountGuard> guard = article ? began.forRow(article->userId) : std::nullopt;
        if (!serverId || !guard) {
            co_return std::nullopt;
        }
        auto findingAttachment = selectSingle<AttachmentsTable>(
            *db, { .where = AttachmentsTable::articleId == article->id && AttachmentsTable::fileName == fileName });
        const std::optional<Attachment> attachment = co_await std::move(findingAttachment);
        if (!attachment || !attachment->serverAttachmentId) {
            co_return std::nullopt;
        }
        auto downloading = libraryServiceFor(*guard)->downloadAttachment(*serverId, *attachment->serverAttachmentId);
        QByteArray bytes = co_await std::move(downloading);
        // What came for the account after its session ended is shown to nobody.
        guard->requireToWrite();
        co_return bytes;
    } catch (...) {
        if (AccountGuard::isAccountGone(std::current_exception())) {
            throw;
        }
        co_return std::nullopt;
    }
}

} // namespace kestrine
