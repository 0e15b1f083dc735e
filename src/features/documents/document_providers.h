#pragma once

#include "core/providers/providers.h"
#include "core/session/learner_key.h"
#include "features/documents/domain/document_repository.h"

#include <memory>
#include <optional>

namespace kestrine {

// The document repository of a learner (-1 without a user); rebuilt with the database.
std::shared_ptr<DocumentRepository> buildDocumentRepository(Ref& ref, const LearnerKey& learner);
inline const ProviderFamily<LearnerKey, std::shared_ptr<DocumentRepository>> documentRepositoryProvider(
    buildDocumentRepository, Lifetime::AutoDispose);

// The learner's live document with this id, or none when it is missing, deleted or someone else's.
void watchLearningDocument(
    Ref& ref, const LearnersOwn<QString>& documentId, StreamSink<std::optional<LearningDocument>> sink);
inline const StreamProviderFamily<LearnersOwn<QString>, std::optional<LearningDocument>> learningDocumentProvider(
    watchLearningDocument, Lifetime::AutoDispose);

} // namespace kestrine
