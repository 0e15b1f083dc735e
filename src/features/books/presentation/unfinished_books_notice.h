#pragma once

#include "core/navigation/page_context.h"
#include "core/session/learner_watcher.h"
#include "features/books/data/book_import.h"

#include <QDateTime>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// Once the first page has painted: the books an import left unfinished, every learner's, are
// completed or removed (BookImport::repair), and each learner is told of their own in one sentence
// on a snack bar when they use the application (UnfinishedBooksNotice): never of another's. Only
// cards made before `runStarted` are an earlier run's.
QCoro::Task<> repairUnfinishedBooksAtStart(PageContext context, QDateTime runStarted);

// What tells each learner of their unfinished books, for the run (it lives with the overlays): the
// learner at the device once the repair has ended, and every learner after as they come. The learner
// at the device keeps what the repair did to their books (completed and removed), every other
// learner what it removed (UnfinishedBooksNotices).
class UnfinishedBooksNotice final : public QObject {
    Q_OBJECT
public:
    UnfinishedBooksNotice(PageContext context, QObject* parent);

    // Repairs, keeps what was done by owner, and tells the learner at the device.
    QCoro::Task<> repair(QDateTime runStarted);

private:
    void learnerChanged();
    // Files what the repair did (once the learner at the device is known), then tells the learner
    // of the moment theirs; one pass at a time, again when asked meanwhile.
    QCoro::Task<> update();
    QCoro::Task<> fileAndTell();

    PageContext _context;
    LearnerWatcher _learner;
    std::optional<BookImport::UnfinishedByOwner> _repaired;
    bool _updating = false;
    bool _again = false;
};

} // namespace kestrine
