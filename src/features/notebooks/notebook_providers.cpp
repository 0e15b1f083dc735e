#include "features/notebooks/notebook_providers.h"

#include "core/async/async_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/watch_stream.h"
#include "core/session/account_guard.h"
#include "features/notebooks/data/drift_notebook_repository.h"

namespace kestrine {

std::shared_ptr<NotebookRepository> buildNotebookRepository(Ref& ref)
{
    auto database = ref.watch(appDatabaseProvider);
    const qint64 owner = ref.watch(learnerGuardProvider).ownerId();
    return std::make_shared<DriftNotebookRepository>(std::move(database), owner, ref.read(clockProvider));
}

void watchNotebooks(Ref& ref, const qint64& userId, StreamSink<std::vector<NotebookEntity>> sink)
{
    auto repository = ref.watch(notebookRepositoryProvider);
    watchInto(ref, std::move(sink),
        [&](auto onData, auto onError) { return repository->watchAll(userId, std::move(onData), std::move(onError)); });
}

} // namespace kestrine
