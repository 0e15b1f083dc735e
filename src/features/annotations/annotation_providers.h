#pragma once

#include "core/providers/providers.h"
#include "core/session/learner_key.h"
#include "features/annotations/domain/annotation_repository.h"

#include <memory>
#include <vector>

namespace kestrine {

// The annotation repository of a learner (-1 without a user); rebuilt with the database.
std::shared_ptr<AnnotationRepository> buildAnnotationRepository(Ref& ref, const LearnerKey& learner);
inline const ProviderFamily<LearnerKey, std::shared_ptr<AnnotationRepository>> annotationRepositoryProvider(
    buildAnnotationRepository, Lifetime::AutoDispose);

// The learner's live annotations of a document, by start offset.
void watchDocumentAnnotations(
    Ref& ref, const LearnersOwn<QString>& documentId, StreamSink<std::vector<LearningAnnotation>> sink);
inline const StreamProviderFamily<LearnersOwn<QString>, std::vector<LearningAnnotation>> documentAnnotationsProvider(
    watchDocumentAnnotations, Lifetime::AutoDispose);

} // namespace kestrine
