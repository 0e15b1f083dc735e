#pragma once

#include "core/providers/providers.h"
#include "features/reader/domain/reading_summary.h"

#include <memory>
#include <vector>

namespace kestrine {

class ReadingStore;

// The reading store of the session's owner (-1 without a user); a new one on every change of
// session or database.
std::shared_ptr<ReadingStore> buildReadingStore(Ref& ref);
inline const Provider<std::shared_ptr<ReadingStore>> readingStoreProvider(buildReadingStore);

// A notebook's reading list for the current owner; kept while the container lives.
void watchNotebookReading(Ref& ref, const QString& notebookId, StreamSink<std::vector<ReadingSummary>> sink);
inline const StreamProviderFamily<QString, std::vector<ReadingSummary>> notebookReadingProvider(watchNotebookReading);

} // namespace kestrine
