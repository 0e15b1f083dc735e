#pragma once

#include "features/sync/data/single_flight.h"
#include "features/sync/domain/sync_results.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

namespace kestrine {

class ProviderContainer;

// The runs of the sync queue and the pulls of one provider container. At most one flush and one
// pull run at a time; a caller during a run joins the next one (see SingleFlight), so no task is
// sent twice and no two pulls bind folders at once. Each run reads the session, the database, the
// services and the clock from the container when it starts, after waiting out a restore, and only
// its SQL statements go to the database worker.
class SyncQueueCoordinator final {
public:
    explicit SyncQueueCoordinator(ProviderContainer& container);

    // Runs every due task once (folders, then articles, then the rest), then the clean-up.
    QCoro::Task<SyncFlushResult> flush() { return _flush.run(); }
    // Pulls the library from the service and raises the notes refresh signal when the folders came.
    QCoro::Task<SyncPullResult> pull() { return _pull.run(); }

    bool isFlushing() const { return _flush.isRunning(); }
    bool isPulling() const { return _pull.isRunning(); }

    // Gives every task of the account signed in that gave up back to pending with no attempts (once
    // a restore is out of the way, while that account holds the session); how many. Another
    // account's wait for it to reset them. Starts no flush.
    QCoro::Task<int> retryErrors();

private:
    static QCoro::Task<SyncFlushResult> flushOnce(QPointer<ProviderContainer> container);
    static QCoro::Task<SyncPullResult> pullOnce(QPointer<ProviderContainer> container);

    QPointer<ProviderContainer> _container;
    SingleFlight<SyncFlushResult> _flush;
    SingleFlight<SyncPullResult> _pull;
};

} // namespace kestrine
