#pragma once

#include "core/async/subscription.h"
#include "features/reader/domain/reading_summary.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace kestrine {

class AppDatabase;
class Clock;

// Reading positions of one owner, one per document, and the reading list of a notebook.
class ReadingStore final {
public:
    using SummaryCallback = std::function<void(std::vector<ReadingSummary>)>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    ReadingStore(std::shared_ptr<AppDatabase> database, qint64 ownerId, std::shared_ptr<Clock> clock);

    qint64 ownerId() const { return _ownerId; }

    // The offset to open the document at: the stored one (0 without), clamped to the current content.
    // Fails like LocalAccess::document.
    QCoro::Task<qint64> restore(QString documentId);
    // Stores the offset, clamped to the content, as this owner's position in the document.
    QCoro::Task<> save(QString documentId, qint64 offset);
    // The notebook's live documents, last read first, then never-read ones by update time: at once
    // and again after every write to documents, notebooks, annotations or reading positions.
    Subscription watchRecent(QString notebookId, SummaryCallback onData, ErrorCallback onError = {});

private:
    std::shared_ptr<AppDatabase> _database;
    qint64 _ownerId;
    std::shared_ptr<Clock> _clock;
};

} // namespace kestrine
