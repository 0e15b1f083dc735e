#pragma once

#include "core/async/subscription.h"
#include "features/vocabulary/domain/vocabulary_filter.h"
#include "features/vocabulary/domain/vocabulary_item.h"

#include <QSet>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace kestrine {

class AppDatabase;
class Clock;
class Executor;
class VocabularyFeed;

// The vocabulary book's side of `local_vocabularies`: the words of a scope as a live list, filtered
// and ordered in memory, their counts, the edits of one word, and the adoption of the words made
// without an account by a signed-in owner.
//
// Every write carries the scope the repository was made for (the book's view): for a scoped view
// it changes only a row of the owner, so a row the book does not show is never changed; a write
// that finds no such row fails with a state error.
class LocalVocabularyRepository final {
public:
    using ItemsCallback = std::function<void(VocabularyList)>;
    using StatsCallback = std::function<void(VocabularyStats)>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    static const QString kMissingWordMessage;

    // `writes` runs the edits and the adoption (the database itself when none: a learner's guard's
    // writer refuses them once that learner has gone). `shows` tells whether the learner still uses
    // the application (none: always): once not, the watches deliver nothing, since a book of every
    // row (the local learner's, a loading session's) would show the next learner's words too.
    LocalVocabularyRepository(std::shared_ptr<AppDatabase> database, VocabularyScope scope,
        std::shared_ptr<Clock> clock, std::shared_ptr<Executor> writes = nullptr, std::function<bool()> shows = {});
    ~LocalVocabularyRepository();
    LocalVocabularyRepository(const LocalVocabularyRepository&) = delete;
    LocalVocabularyRepository& operator=(const LocalVocabularyRepository&) = delete;

    qint64 ownerId() const { return _scope.ownerId; }
    const VocabularyScope& scope() const { return _scope; }

    // The words passing `filter`, newest first (review first when asked), at once and after every
    // change of the table by anyone. `ownerScoped`: the owner's rows only; otherwise every row.
    Subscription watchAll(bool ownerScoped, VocabularyFilter filter, ItemsCallback onData, ErrorCallback onError = {});
    // The counts of the same unfiltered rows, delivered like watchAll.
    Subscription watchStats(bool ownerScoped, StatsCallback onData, ErrorCallback onError = {});

    // Sets the status (and the update time) of the word `id`.
    QCoro::Task<> updateStatus(qint64 id, QString status);
    // Sets the note (and the update time) of the word `id`.
    QCoro::Task<> updateNote(qint64 id, QString note);
    QCoro::Task<> deleteWord(qint64 id);

    // Gives the rows of owner 0 and -1 to this owner, once per owner in the run; a failure is
    // swallowed and lets the next repository of the owner try again. Nothing for an owner below 0.
    QCoro::Task<> adoptOrphansIfNeeded();

private:
    std::shared_ptr<VocabularyFeed> feed(bool ownerScoped);
    QCoro::Task<> writeWord(qint64 id, QString status, QString note, bool setStatus);

    std::shared_ptr<AppDatabase> _database;
    std::shared_ptr<Executor> _writes;
    std::function<bool()> _shows;
    VocabularyScope _scope;
    std::shared_ptr<Clock> _clock;
    std::shared_ptr<VocabularyFeed> _scopedFeed;
    std::shared_ptr<VocabularyFeed> _allFeed;
};

} // namespace kestrine
