#pragma once

#include "core/async/subscription.h"
#include "features/notebooks/domain/reading_summary.h"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace kestrine {

class AppDatabase;

// The reading list of a notebook for one owner: its documents with that owner's reading positions
// (which the reader stores) and annotation counts.
class ReadingListStore final {
public:
    using SummaryCallback = std::function<void(std::vector<ReadingSummary>)>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    ReadingListStore(std::shared_ptr<AppDatabase> database, qint64 ownerId);

    qint64 ownerId() const { return _ownerId; }

    // The notebook's live documents, last read first, then never-read ones by update time: at once
    // and again after every write to documents, notebooks, annotations or reading positions.
    Subscription watchRecent(QString notebookId, SummaryCallback onData, ErrorCallback onError = {});

private:
    std::shared_ptr<AppDatabase> _database;
    qint64 _ownerId;
};

} // namespace kestrine
