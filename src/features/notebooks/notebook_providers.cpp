/*
 * Turns the repository and the reading list store into providers, so that pages get notebook data
 * by learner key instead of opening the database. Each function takes the owner id from its key,
 * and the two watch functions forward database results and errors into the sink they are given.
 */
#include "features/notebooks/notebook_providers.h"

#include "core/persistence/persistence_providers.h"
#include "core/persistence/watch_stream.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "features/notebooks/data/drift_notebook_repository.h"
#include "features/notebooks/data/reading_list_store.h"

namespace kestrine {

std::shared_ptr<NotebookRepository> buildNotebookRepository(Ref& ref, const LearnerKey& learner)
{
    auto database = ref.watch(appDatabaseProvider);
    // The clock is read, not watched, so a change there does not by itself rebuild the repository.
    return std::make_shared<DriftNotebookRepository>(
        std::move(database), learner.learner().ownerId(), ref.read(clockProvider));
}

void watchNotebooks(Ref& ref, const LearnerKey& learner, StreamSink<std::vector<NotebookEntity>> sink)
{
    auto repository = ref.watch(notebookRepositoryProvider(learner));
    // The owner comes from the same key as the repository, because watchAll gives any other user
    // one empty list and no updates.
    const qint64 owner = learner.learner().ownerId();
    watchInto(ref, std::move(sink),
        [&](auto onData, auto onError) { return repository->watchAll(owner, std::move(onData), std::move(onError)); });
}

void watchNotebookReading(
    Ref& ref, const LearnersOwn<QString>& notebookId, StreamSink<std::vector<ReadingSummary>> sink)
{
    auto list
        = std::make_shared<ReadingListStore>(ref.watch(appDatabaseProvider), notebookId.learner.learner().ownerId());
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return list->watchRecent(notebookId.item, std::move(onData), std::move(onError));
    });
}

} // namespace kestrine
