#include "features/vocabulary/vocabulary_providers.h"

#include "core/async/async_providers.h"
#include "core/network/network_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/watch_stream.h"
#include "core/session/account_guard.h"
#include "features/auth/auth_providers.h"
#include "features/vocabulary/data/vocabulary_remote_service.h"

namespace kestrine {

std::shared_ptr<VocabularyRemoteService> buildVocabularyRemoteService(Ref& ref)
{
    return std::make_shared<VocabularyRemoteService>(ref.watch(learnerDioProvider));
}

QCoro::Task<> addVocabularyWordRemotely(AccountGuard account, QString word, QString meaningCn)
{
    const auto service = std::make_shared<VocabularyRemoteService>(account.client());
    auto adding = service->addWord(std::move(word), std::move(meaningCn));
    co_await std::move(adding);
}

VocabularyScope vocabularyScopeOf(const AccountGuard& learner)
{
    return { learner.usesService(), learner.ownerId() };
}

std::shared_ptr<LocalVocabularyRepository> buildLocalVocabularyRepository(Ref& ref)
{
    auto database = ref.watch(appDatabaseProvider);
    const AccountGuard learner = ref.watch(learnerGuardProvider);
    auto writes = learner.writesTo(database);
    auto repository = std::make_shared<LocalVocabularyRepository>(
        std::move(database), vocabularyScopeOf(learner), ref.read(clockProvider), std::move(writes));
    // Not awaited: the lists show adopted rows through the table watch once the update is written.
    repository->adoptOrphansIfNeeded();
    return repository;
}

void watchLocalVocabularies(Ref& ref, const VocabularyFilter& filter, StreamSink<VocabularyList> sink)
{
    auto repository = ref.watch(localVocabularyRepositoryProvider);
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return repository->watchAll(repository->scope().ownerScoped, filter, std::move(onData), std::move(onError));
    });
}

void watchVocabularyStats(Ref& ref, StreamSink<VocabularyStats> sink)
{
    auto repository = ref.watch(localVocabularyRepositoryProvider);
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return repository->watchStats(repository->scope().ownerScoped, std::move(onData), std::move(onError));
    });
}

QCoro::Task<bool> runDeleteVocabulary(Ref& ref, const qint64& id)
{
    std::shared_ptr<LocalVocabularyRepository> repository = ref.watch(localVocabularyRepositoryProvider);
    const qint64 row = id;
    co_await repository->deleteWord(row);
    co_return true;
}

QCoro::Task<bool> runUpdateVocabularyNote(Ref& ref, const VocabularyNoteChange& change)
{
    std::shared_ptr<LocalVocabularyRepository> repository = ref.watch(localVocabularyRepositoryProvider);
    const VocabularyNoteChange request = change;
    co_await repository->updateNote(request.id, request.note);
    co_return true;
}

QCoro::Task<bool> runUpdateVocabularyStatus(Ref& ref, const VocabularyStatusChange& change)
{
    std::shared_ptr<LocalVocabularyRepository> repository = ref.watch(localVocabularyRepositoryProvider);
    const VocabularyStatusChange request = change;
    co_await repository->updateStatus(request.id, request.status);
    co_return true;
}

} // namespace kestrine
