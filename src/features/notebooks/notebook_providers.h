#pragma once

#include "core/providers/providers.h"
#include "core/session/learner_key.h"
#include "features/notebooks/domain/notebook_repository.h"
#include "features/notebooks/domain/reading_summary.h"

#include <memory>
#include <vector>

namespace kestrine {

class DriftNotebookRepository;

// The notebook repository of a learner; rebuilt with the database.
std::shared_ptr<NotebookRepository> buildNotebookRepository(Ref& ref, const LearnerKey& learner);
inline const ProviderFamily<LearnerKey, std::shared_ptr<NotebookRepository>> notebookRepositoryProvider(
    buildNotebookRepository);

// The learner's live notebooks, newest edit first.
void watchNotebooks(Ref& ref, const LearnerKey& learner, StreamSink<std::vector<NotebookEntity>> sink);
inline const StreamProviderFamily<LearnerKey, std::vector<NotebookEntity>> notebooksProvider(
    watchNotebooks, Lifetime::AutoDispose);

// The learner's reading list of a notebook; kept while the container lives.
void watchNotebookReading(
    Ref& ref, const LearnersOwn<QString>& notebookId, StreamSink<std::vector<ReadingSummary>> sink);
inline const StreamProviderFamily<LearnersOwn<QString>, std::vector<ReadingSummary>> notebookReadingProvider(
    watchNotebookReading);

} // namespace kestrine
