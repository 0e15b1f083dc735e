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

} // namespace

NotesSentenceEdits::NotesSentenceEdits(
    std::shared_ptr<ArticleSideDataStore> store, std::shared_ptr<LibraryRemoteService> service)
    : _store(std::move(store))
    , _service(std::move(service))
{
}

QCoro::Task<> NotesSentenceEdits::add(
    qint64 articleId, QString sentence, std::optional<QString> remark, std::optional<QString> tags)
{
    const std::shared_ptr<ArticleSideDataStore> store = _store;
    const std::shared_ptr<LibraryRemoteService> service = _service;
    const std::shared_ptr<AppDatabase> db = store->database();
    if (!service) {
        auto saving = saveLocalSentence(db, articleId, remark, sentence, tags);
        co_await std::move(saving);
        co_return;
    }
    auto resolving = store->resolveServerArticleId(articleId);
    const std::optional<qint64> serverArticleId = co_await std::move(resolving);
    if (!serverArticleId) {
        throw StateError(kSentenceEditsNoServerArticle);
    }
    auto adding = service->addSentence(*serverArticleId, sentence, remark, tags);
    SentenceItem added = co_await std::move(adding);
    // The reply may carry the id alone; what was sent stands for the rest.
    if (added.sentenceText.isEmpty()) {
        added.sentenceText = sentence;
    }
    if (!added.remark) {
        added.remark = remark;
    }
    if (!added.tags) {
        added.tags = tags;
    }
    auto merging = store->mergeServerSentencesToDb(articleId, { added });
    co_await std::move(merging);
}

QCoro::Task<> NotesSentenceEdits::remove(qint64 articleId, SentenceItem item)
{
    const std::shared_ptr<ArticleSideDataStore> store = _store;
    const std::shared_ptr<LibraryRemoteService> service = _service;
    const std::shared_ptr<AppDatabase> db = store->database();
    if (!service) {
        if (!item.localRowId) {
            throw StateError(kSentenceEditsNoLocalRow);
        }
        auto deleting = deleteLocalSentence(db, *item.localRowId);
        co_await std::move(deleting);
        co_return;
    }
    if (!item.localRowId) {
        // An entry of the service's list: its id is the service's.
        auto deleting = service->deleteSentence(item.id);
        co_await std::move(deleting);
        auto dropping = db->deleteWhere<LocalSentencesTable>(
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
    if (row->serverId) {
        auto deleting = service->deleteSentence(*row->serverId);
        co_await std::move(deleting);
    }
    auto dropping = deleteLocalSentence(db, row->id);
    co_await std::move(dropping);
}

} // namespace kestrine
