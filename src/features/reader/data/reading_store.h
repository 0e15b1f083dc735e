#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class AppDatabase;
class Clock;

// Reading positions of one owner, one per document (a notebook's reading list shows them:
// ReadingListStore of the notebooks).
class ReadingStore final {
public:
    ReadingStore(std::shared_ptr<AppDatabase> database, qint64 ownerId, std::shared_ptr<Clock> clock);

    qint64 ownerId() const { return _ownerId; }

    // The offset to open the document at: the stored one (0 without), clamped to the current content.
    // Fails like LocalAccess::document.
    QCoro::Task<qint64> restore(QString documentId);
    // Stores the offset, clamped to the content, as this owner's position in the document.
    QCoro::Task<> save(QString documentId, qint64 offset);

private:
    std::shared_ptr<AppDatabase> _database;
    qint64 _ownerId;
    std::shared_ptr<Clock> _clock;
};

} // namespace kestrine
