/*
 * Runs each add or delete as a chain of awaited steps: the ownership check, the request to the
 * service, then the local write. Without an account the local step runs alone. The local write
 * waits for the service's answer, so a failed request leaves the local sentences as they were.
 * Both methods copy the members they need before their first await, so an edit under way does not
 * depend on this object staying alive.
 */
#include "features/notes/presentation/library/notes_sentence_edits.h"

#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "core/persistence/single_row.h"
#include "features/notes/data/article_side_data_store.h"
#include "features/notes/data/library_remote_service.h"
#include "features/notes/notes_providers.h"

namespace kestrine {

namespace {

const QString kSentenceEditsNoServerArticle = QStringLiteral("笔记尚未同步到服务端，请同步后再添加");
const QString kSentenceEditsNoLocalRow = QStringLiteral("这条好句不在本机");
const QString kSentenceEditsGone = QStringLiteral("这条好句已不存在");
const QString kSentenceEditsOtherAccount = QStringLiteral("这篇笔记属于其他账号，请登录该账号后再操作");

// Refuses the note of another account than `account`'s: its sentences are that account's to change,
// at its own service.
QCoro::Task<> sentenceEditsRequireOwnNote(std::shared_ptr<AppDatabase> db, qint64 articleId, AccountGuard account)
{
    auto looking = selectSingle<ArticlesTable>(*db, { .where = ArticlesTable::id == articleId });
    const std::optional<Article> row = co_await std::move(looking);
    // Only a row that names another account refuses; an article without a local row passes.
    if (row && !account.mayChange(row->userId)) {
        throw StateError(kSentenceEditsOtherAccount);
    }
}

} // namespace

NotesSentenceEdits::NotesSentenceEdits(std::shared_ptr<ArticleSideDataStore> store, std::optional<AccountGuard> account)
    : _store(std::move(store))
    , _account(std::move(account))
{
}

QCoro::Task<> NotesSentenceEdits::add(
    qint64 articleId, QString sentence, std::optional<QString> remark, std::optional<QString> tags)
{
    const std::shared_ptr<ArticleSideDataStore> store = _store;
    const std::optional<AccountGuard> account = _account;
    const std::shared_ptr<AppDatabase> db = store->database();
    if (!account) {
        auto saving = saveLocalSentence(db, articleId, remark, sentence, tags);
        co_await std::move(saving);
        co_return;
    }
    auto checking = sentenceEditsRequireOwnNote(db, articleId, *account);
    co_await std::move(checking);
    auto resolving = store->resolveServerArticleId(articleId, account);
    const std::optional<qint64> serverArticleId = co_await std::move(resolving);
    // Thrown before addSentence(), so no sentence has been sent or stored at this point.
    if (!serverArticleId) {
        throw StateError(kSentenceEditsNoServerArticle);
    }
    const std::shared_ptr<LibraryRemoteService> service = libraryServiceFor(*account);
    auto adding = service->addSentence(*serverArticleId, sentence, remark, tags);
    SentenceItem added = co_await std::move(adding);
    // The reply may carry the id alone; what was sent stands for the rest.
    if (added.sentenceText.isEmpty()) {
        added.sentenceText = sentence;
    }
    // Only an absent value is filled in; a remark the reply does carry, even an empty one, is
    // kept.
    if (!added.remark) {
        added.remark = remark;
    }
    if (!added.tags) {
        added.tags = tags;
    }
    // The row is filed under the local article id, although the request went out with the
    // server's.
    auto merging = store->mergeServerSentencesToDb(articleId, { added }, 0, account->writesTo(db));
    co_await std::move(merging);
}

QCoro::Task<> NotesSentenceEdits::remove(qint64 articleId, SentenceItem item)
{
    const std::shared_ptr<ArticleSideDataStore> store = _store;
    const std::optional<AccountGuard> account = _account;
    const std::shared_ptr<AppDatabase> db = store->database();
    if (!account) {
        // Without an account a sentence can be found by its local row only, so an item without one
        // cannot be deleted here.
        if (!item.localRowId) {
            throw StateError(kSentenceEditsNoLocalRow);
        }
        auto deleting = deleteLocalSentence(db, *item.localRowId);
        co_await std::move(deleting);
        co_return;
    }
    auto checking = sentenceEditsRequireOwnNote(db, articleId, *account);
    co_await std::move(checking);
    const std::shared_ptr<LibraryRemoteService> service = libraryServiceFor(*account);
    const std::shared_ptr<Executor> writes = account->writesTo(db);
    if (!item.localRowId) {
        // An entry of the service's list: its id is the service's.
        auto deleting = service->deleteSentence(item.id);
        co_await std::move(deleting);
        // Both conditions are needed: the row is found by the service's sentence id, but only
        // within this article.
        auto dropping = writes->deleteWhere<LocalSentencesTable>(
            LocalSentencesTable::articleId == articleId && LocalSentencesTable::serverId == item.id);
        co_await std::move(dropping);
        co_return;
    }
    // A local row: only the row knows whether the service has the sentence, and under which id.
    auto looking = selectSingle<LocalSentencesTable>(*db, { .where = LocalSentencesTable::id == *item.localRowId });
    const std::optional<LocalSentence> row = co_await std::move(looking);
    if (!row) {
        throw StateError(kSentenceEditsGone);
    }
    // The service goes first: if its delete throws, the local row survives and the deletion can be
    // tried again. A row without a service id skips the request.
    if (row->serverId) {
        auto deleting = service->deleteSentence(*row->serverId);
        co_await std::move(deleting);
    }
    auto dropping = writes->deleteWhere<LocalSentencesTable>(LocalSentencesTable::id == row->id);
    co_await std::move(dropping);
}

} // namespace kestrine
