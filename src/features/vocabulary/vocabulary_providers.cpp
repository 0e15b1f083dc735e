#include "features/vocabulary/vocabulary_providers.h"

#include "core/network/network_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/watch_stream.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "features/auth/auth_providers.h"
#include "features/vocabulary/data/vocabulary_remote_service.h"

namespace kestrine {

std::shared_ptr<VocabularyRemoteService> buildVocabularyRemoteService(Ref& ref, const LearnerKey& learner)
{
    (void)ref.watch(dioProvider);
    return std::make_shared<VocabularyRemoteService>(learner.guard().client());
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

std::shared_ptr<LocalVocabularyRepository> buildLocalVocabularyRepository(Ref& ref, const LearnerKey& learner)
{
    auto database = ref.watch(appDatabaseProvider);
    const AccountGuard& guard = learner.guard();
    auto writes = guard.writesTo(database);
    auto repository = std::make_shared<LocalVocabularyRepository>(std::move(database), vocabularyScopeOf(guard),
        ref.read(clockProvider), std::move(writes), [guard] { return guard.holds(); });
    // Not awaited: the lists show adopted rows through the table watch once the update is written.
    repository->adoptOrphansIfNeeded();
    return repository;
}

void watchLocalVocabularies(Ref& ref, const LearnersOwn<VocabularyFilter>& filter, StreamSink<VocabularyList> sink)
{
    auto repository = ref.watch(localVocabularyRepositoryProvider(filter.learner));
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return repository->watchAll(
            repository->scope().ownerScoped, filter.item, std::move(onData), std::move(onError));
    });
}

void watchVocabularyStats(Ref& ref, const LearnerKey& learner, StreamSink<VocabularyStats> sink)
{
    auto repository = ref.watch(localVocabularyRepositoryProvider(learner));
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return repository->watchStats(repository->scope().ownerScoped, std::move(onData), std::move(onError));
    });
}

QCoro::Task<bool> runDeleteVocabulary(Ref& ref, const LearnersOwn<qint64>& id)
{
    std::shared_ptr<LocalVocabularyRepository> repository = ref.watch(localVocabularyRepositoryProvider(id.learner));
    const qint64 row = id.item;
    co_await repository->deleteWord(row);
    co_return true;
}

QCoro::Task<bool> runUpdateVocabularyNote(Ref& ref, const LearnersOwn<VocabularyNoteChange>& change)
{
    std::shared_ptr<LocalVocabularyRepository> repository
        = ref.watch(localVocabularyRepositoryProvider(change.learner));
    const VocabularyNoteChange request = change.item;
    co_await repository->updateNote(request.id, request.note);
    co_return true;
}

QCoro::Task<bool> runUpdateVocabularyStatus(Ref& ref, const LearnersOwn<VocabularyStatusChange>& change)
{
    std::shared_ptr<LocalVocabularyRepository> repository
        = ref.watch(localVocabularyRepositoryProvider(change.learner));
    const VocabularyStatusChange request = change.item;
    co_await repository->updateStatus(request.id, request.status);
    co_return true;
}

} // namespace kestrine
