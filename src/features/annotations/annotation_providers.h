#pragma once

#include "core/providers/providers.h"
#include "features/annotations/domain/annotation_repository.h"

#include <memory>
#include <vector>

namespace kestrine {

// The annotation repository of the session's owner (-1 without a user); rebuilt on every change of
// session or database.
std::shared_ptr<AnnotationRepository> buildAnnotationRepository(Ref& ref);
inline const Provider<std::shared_ptr<AnnotationRepository>> annotationRepositoryProvider(
    buildAnnotationRepository, Lifetime::AutoDispose);

// The owner's live annotations of a document, by start offset.
void watchDocumentAnnotations(Ref& ref, const QString& documentId, StreamSink<std::vector<LearningAnnotation>> sink);
inline const StreamProviderFamily<QString, std::vector<LearningAnnotation>> documentAnnotationsProvider(
    watchDocumentAnnotations, Lifetime::AutoDispose);

} // namespace kestrine
