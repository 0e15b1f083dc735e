/*
 * Serves the vocabulary book from the local table. Reads go through at most two shared feeds, one
 * for the owner's rows and one for all rows, and each watch filters or counts the delivered rows
 * in memory. Writes go to a separate executor and do not touch the feeds; the feeds' own watch on
 * the table brings the change back to the listeners.
 */
#include "features/vocabulary/data/local_vocabulary_repository.h"

#include "core/async/clock.h"
#include "core/errors/app_failure.h"
#include "core/identity/learner.h"
#include "core/persistence/app_database.h"
#include "features/vocabulary/data/vocabulary_feed.h"

namespace kestrine {

namespace {

// The owners whose adoption started in this run; never stored.
QSet<qint64>& vocabularyAdoptedOwners()
{
    // One set for the whole process, shared by every repository, so adoption is not repeated when
    // a new repository is made for the same owner.
    static QSet<qint64> owners;
    return owners;
}

QDateTime vocabularyNowSeconds(const Clock& clock)
{
    // The division drops the milliseconds: 1999 ms is stored as second 1.
    return QDateTime::fromSecsSinceEpoch(clock.nowMs() / 1000);
}

} // namespace

const QString LocalVocabularyRepository::kMissingWordMessage = QStringLiteral("生词不存在");

// `_database` must stay declared before `_writes`: members are initialised in declaration order,
// and the fallback copies the already filled `_database`.
LocalVocabularyRepository::LocalVocabularyRepository(std::shared_ptr<AppDatabase> database, VocabularyScope scope,
    std::shared_ptr<Clock> clock, std::shared_ptr<Executor> writes, std::function<bool()> shows)
    : _database(std::move(database))
    , _writes(writes ? std::move(writes) : std::shared_ptr<Executor>(_database))
    , _shows(shows ? std::move(shows) : [] { return true; })
    , _scope(scope)
    , _clock(std::move(clock))
{
}

LocalVocabularyRepository::~LocalVocabularyRepository() = default;

// Each feed is made on first use and then kept, so lists with different filters and the counts
// share one query.
std::shared_ptr<VocabularyFeed> LocalVocabularyRepository::feed(bool ownerScoped)
{
    std::shared_ptr<VocabularyFeed>& feed = ownerScoped ? _scopedFeed : _allFeed;
    if (!feed) {
        feed = std::make_shared<VocabularyFeed>(
            _database, ownerScoped ? std::optional<qint64>(_scope.ownerId) : std::nullopt);
    }
    return feed;
}

Subscription LocalVocabularyRepository::watchAll(
    bool ownerScoped, VocabularyFilter filter, ItemsCallback onData, ErrorCallback onError)
{
    // The callback captures copies and not `this`. `shows` is asked again at each delivery, and
    // once it says no the listener gets an empty list, not silence.
    return feed(ownerScoped)
        ->listen(
            [filter = std::move(filter), onData = std::move(onData), shows = _shows](const VocabularyFeed::Rows& rows) {
                onData(shows() ? filterVocabulary(*rows, filter) : VocabularyList());
            },
            std::move(onError));
}

Subscription LocalVocabularyRepository::watchStats(bool ownerScoped, StatsCallback onData, ErrorCallback onError)
{
    return feed(ownerScoped)
        ->listen(
            [onData = std::move(onData), shows = _shows](
                const VocabularyFeed::Rows& rows) { onData(shows() ? countVocabulary(*rows) : VocabularyStats()); },
            std::move(onError));
}

QCoro::Task<> LocalVocabularyRepository::updateStatus(qint64 id, QString status)
{
    co_await writeWord(id, std::move(status), QString(), true);
}

QCoro::Task<> LocalVocabularyRepository::updateNote(qint64 id, QString note)
{
    co_await writeWord(id, QString(), std::move(note), false);
}

// `setStatus` alone decides which field is written, so an empty note is stored as such and clears
// the old one. The other field stays unset in the companion.
QCoro::Task<> LocalVocabularyRepository::writeWord(qint64 id, QString status, QString note, bool setStatus)
{
    LocalVocabulariesCompanion changes;
    if (setStatus) {
        changes.status = std::move(status);
    } else {
        changes.note = std::move(note);
    }
    changes.updatedAt = vocabularyNowSeconds(*_clock);
    Expr row = LocalVocabulariesTable::id == id;
    if (_scope.ownerScoped) {
        row = std::move(row) && LocalVocabulariesTable::ownerId == _scope.ownerId;
    }
    const int changed = co_await _writes->update(std::move(changes), std::move(row));
    // A word that does not exist and, in a scoped view, a word of another owner both match no row
    // and end in the same error.
    if (changed == 0) {
        throw StateError(kMissingWordMessage);
    }
}

QCoro::Task<> LocalVocabularyRepository::deleteWord(qint64 id)
{
    Expr row = LocalVocabulariesTable::id == id;
    if (_scope.ownerScoped) {
        row = std::move(row) && LocalVocabulariesTable::ownerId == _scope.ownerId;
    }
    const int deleted = co_await _writes->deleteWhere<LocalVocabulariesTable>(std::move(row));
    if (deleted == 0) {
        throw StateError(kMissingWordMessage);
    }
}

QCoro::Task<> LocalVocabularyRepository::adoptOrphansIfNeeded()
{
    const qint64 owner = _scope.ownerId;
    if (!Learner::ofOwnerId(owner).isSignedIn()) {
        co_return;
    }
    QSet<qint64>& adopted = vocabularyAdoptedOwners();
    if (adopted.contains(owner)) {
        co_return;
    }
    // Marked before the update starts, so two repositories made in a row never both run it.
    adopted.insert(owner);
    // A local copy keeps the executor alive if the repository is destroyed during the wait.
    // Nothing after the co_await uses a member, and the handler fetches the static set again.
    std::shared_ptr<Executor> writes = _writes;
    try {
        // Only the owner is set, so adopted words keep their update time.
        LocalVocabulariesCompanion changes { .ownerId = owner };
        const std::array<qint64, 2> none = Learner::noAccountOwnerIds();
        Expr orphans = LocalVocabulariesTable::ownerId == none[0] || LocalVocabulariesTable::ownerId == none[1];
        co_await writes->update(std::move(changes), std::move(orphans));
    } catch (...) {
        vocabularyAdoptedOwners().remove(owner);
    }
}

} // namespace kestrine
