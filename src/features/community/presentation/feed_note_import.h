#pragma once

#include "core/session/account_guard.h"
#include "features/community/domain/discuss_note.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

namespace kestrine {

class ProviderContainer;

// How an import of a feed note into the learner's library ended.
enum class FeedImportOutcome {
    // Already importing: nothing was done.
    Busy,
    // A paid note the learner neither bought nor wrote: nothing was copied.
    Locked,
    AllCopied,
    SomeFailed,
    // The learner it began for no longer holds the session: the copies left were not sent.
    AccountGone,
};

// Copies a feed note into the library of the learner who asked (`learner`, the guard of the key the
// feed's watcher handed), on the service: each document of a collection in turn (a failed one does
// not stop the rest), or the note itself by its id. Every copy goes out for that learner: once
// another account holds the
// session, the copies left are not sent and the import ends as AccountGone, also when the last copy's
// answer came after that. The note's status in
// noteImportProvider goes importing, then done when at least one copy went in (back to idle two
// seconds later on the clock unless another import of it began meanwhile), else back to idle at
// once; back to idle too when the learner has gone, whose "已导入" the next learner must not see.
// Runs to its end even when the card that started it is gone.
QCoro::Task<FeedImportOutcome> importFeedNote(
    QPointer<ProviderContainer> container, AccountGuard learner, DiscussNote note);

// Whether the learner `userId` may not take the note into the library: paid, not bought, not theirs.
bool feedNoteLocked(const DiscussNote& note, qint64 userId);

} // namespace kestrine
