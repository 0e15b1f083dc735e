/*
 * Connects the local annotation store to the provider graph: one function builds a learner's
 * repository, the other runs that repository's live query for one document into a stream sink.
 * Both watch what they depend on, so a new database leads to a new repository and then to a new
 * query.
 */
#include "features/annotations/annotation_providers.h"

#include "core/persistence/persistence_providers.h"
#include "core/persistence/watch_stream.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "features/annotations/data/drift_annotation_repository.h"

namespace kestrine {

std::shared_ptr<AnnotationRepository> buildAnnotationRepository(Ref& ref, const LearnerKey& learner)
{
    auto database = ref.watch(appDatabaseProvider);
    // The clock is read, not watched, so a replaced clock does not rebuild the repository.
    return std::make_shared<DriftAnnotationRepository>(
        learner.learner().ownerId(), std::move(database), ref.read(clockProvider));
}

void watchDocumentAnnotations(
    Ref& ref, const LearnersOwn<QString>& documentId, StreamSink<std::vector<LearningAnnotation>> sink)
{
    auto repository = ref.watch(annotationRepositoryProvider(documentId.learner));
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return repository->watchByDocument(documentId.item, std::move(onData), std::move(onError));
    });
}

} // namespace kestrine
