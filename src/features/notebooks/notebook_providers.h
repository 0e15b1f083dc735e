#pragma once

#include "core/providers/providers.h"
#include "features/notebooks/domain/notebook_repository.h"

#include <memory>
#include <vector>

namespace kestrine {

class DriftNotebookRepository;

// The notebook repository of the session's owner. Kept for the run, but rebuilt on every change of
// session or database.
std::shared_ptr<NotebookRepository> buildNotebookRepository(Ref& ref);
inline const Provider<std::shared_ptr<NotebookRepository>> notebookRepositoryProvider(buildNotebookRepository);

// The live notebooks of a user id, newest edit first.
void watchNotebooks(Ref& ref, const qint64& userId, StreamSink<std::vector<NotebookEntity>> sink);
inline const StreamProviderFamily<qint64, std::vector<NotebookEntity>> notebooksProvider(
    watchNotebooks, Lifetime::AutoDispose);

} // namespace kestrine
