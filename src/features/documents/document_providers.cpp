/*
 * Connects the document repository to the providers: one function builds it for a learner's owner
 * id, the other feeds a live document into a stream through that repository.
 */
#include "features/documents/document_providers.h"

#include "core/persistence/persistence_providers.h"
#include "core/persistence/watch_stream.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "features/documents/data/drift_document_repository.h"

namespace kestrine {

std::shared_ptr<DocumentRepository> buildDocumentRepository(Ref& ref, const LearnerKey& learner)
{
    auto database = ref.watch(appDatabaseProvider);
    return std::make_shared<DriftDocumentRepository>(
        learner.learner().ownerId(), std::move(database), ref.read(clockProvider));
}

void watchLearningDocument(
    Ref& ref, const LearnersOwn<QString>& documentId, StreamSink<std::optional<LearningDocument>> sink)
{
    // The repository is chosen by the learner inside the key, so the same document id under two
    // learners gives two separately filtered streams.
    auto repository = ref.watch(documentRepositoryProvider(documentId.learner));
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return repository->watchById(documentId.item, std::move(onData), std::move(onError));
    });
}

} // namespace kestrine
