#pragma once

#include "core/providers/providers.h"
#include "features/documents/domain/document_repository.h"

#include <memory>
#include <optional>

namespace kestrine {

// The document repository of the session's owner (-1 without a user); rebuilt on every change of
// session or database.
std::shared_ptr<DocumentRepository> buildDocumentRepository(Ref& ref);
inline const Provider<std::shared_ptr<DocumentRepository>> documentRepositoryProvider(
    buildDocumentRepository, Lifetime::AutoDispose);

// The owner's live document with this id, or none when it is missing, deleted or someone else's.
void watchLearningDocument(Ref& ref, const QString& documentId, StreamSink<std::optional<LearningDocument>> sink);
inline const StreamProviderFamily<QString, std::optional<LearningDocument>> learningDocumentProvider(
    watchLearningDocument, Lifetime::AutoDispose);

} // namespace kestrine
