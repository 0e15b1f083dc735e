// The local vocabulary repository on a real database file: the filters and their order, the
// counts, the writes held to the book's scope, and the adoption of words made without an account.
#include "vocabulary/vocabulary_fixture.h"

#include "core/errors/app_failure.h"
#include "features/vocabulary/data/local_vocabulary_repository.h"
#include "support/app_harness.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Each test has its own database file and clock. One test may create several repositories over
// them, to play different learners or a later visit by the same one.
struct RepositoryTest : ::testing::Test {
    VocabularyFixture f;

    // The scope given here belongs to the repository's writes and adoption, while list() and
    // stats() pass a separate flag to the watches. A test has to keep the two in agreement itself.
    std::shared_ptr<LocalVocabularyRepository> repository(VocabularyScope scope = {})
    {
        return std::make_shared<LocalVocabularyRepository>(f.db, scope, f.clock);
    }
    // The first list the watch delivers.
    VocabularyList list(LocalVocabularyRepository& repo, bool scoped, VocabularyFilter filter = {})
    {
        // The optional tells a list that has not arrived from one that arrived empty.
        std::optional<VocabularyList> items;
        // Declared after `items`, so the subscription is destroyed before the variable its
        // callback writes to.
        Subscription watch
            = repo.watchAll(scoped, std::move(filter), [&](VocabularyList value) { items = std::move(value); });
        EXPECT_TRUE(waitUntil([&] { return items.has_value(); }));
        // If nothing came in time, the failure is already recorded and an empty list is returned,
        // so the unset optional is never read.
        return items.value_or(VocabularyList {});
    }
    // Works like list(): it takes the first counts delivered and gives up its subscription on
    // return.
    VocabularyStats stats(LocalVocabularyRepository& repo, bool scoped)
    {
        std::optional<VocabularyStats> counts;
        Subscription watch = repo.watchStats(scoped, [&](VocabularyStats value) { counts = value; });
        EXPECT_TRUE(waitUntil([&] { return counts.has_value(); }));
        return counts.value_or(VocabularyStats {});
    }
    // Keeps the order of the ids, so the result can be compared with a literal list of owners.
    std::vector<qint64> ownersOf(const std::vector<qint64>& ids)
    {
        std::vector<qint64> owners;
        for (qint64 id : ids) {
            owners.push_back(f.row(id).ownerId);
        }
        return owners;
    }
};

TEST_F(RepositoryTest, FiltersAndTheirEdges)
{
    f.add({ .word = "abandon",
        .status = QStringLiteral("new"),
        .category = QStringLiteral("academic"),
        .frequency = QStringLiteral("high"),
        .createdAt = 1 });
    f.add({ .word = "Cab", .status = QStringLiteral("review"), .category = QStringLiteral("daily"), .createdAt = 2 });
    // This row has "ab" in its meaning but not in its word, and a status outside the known ones,
    // so it exposes a search that looks too far and a status filter that takes unlisted values for
    // new.
    f.add({ .word = "taxi",
        .status = QStringLiteral("weird"),
        .category = QStringLiteral("daily"),
        .meaningCn = QStringLiteral("cab or ab"),
        .createdAt = 3 });
    f.add({ .word = "merger", .status = QStringLiteral("error"), .frequency = QStringLiteral("high"), .createdAt = 4 });
    auto repo = repository();

    struct Case {
        const char* name;
        VocabularyFilter filter;
        QStringList words;
    };
    // The creation times 1 to 4 fix the unfiltered order as merger, taxi, Cab, abandon. The search
    // "  AB  " is trimmed to "AB" and then matches "Cab" and "abandon" whatever their case. The
    // expected words are in order, so a wrong sorting fails too.
    const Case cases[] = {
        { "none, newest first", {}, { "merger", "taxi", "Cab", "abandon" } },
        { "search is trimmed, caseless and on the word only", { .searchWord = QStringLiteral("  AB  ") },
            { "Cab", "abandon" } },
        { "a search of blanks filters nothing", { .searchWord = QStringLiteral(" \t ") },
            { "merger", "taxi", "Cab", "abandon" } },
        { "category exactly", { .category = QStringLiteral("daily") }, { "taxi", "Cab" } },
        { "category is case-sensitive", { .category = QStringLiteral("Academic") }, {} },
        { "an empty category filters nothing", { .category = QString() }, { "merger", "taxi", "Cab", "abandon" } },
        { "a row without frequency never matches", { .frequency = QStringLiteral("high") }, { "merger", "abandon" } },
        { "status new leaves an unlisted status out", { .status = QStringLiteral("new") }, { "abandon" } },
        { "filters together", { .searchWord = QStringLiteral("a"), .category = QStringLiteral("daily") },
            { "taxi", "Cab" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wordsOf(list(*repo, false, c.filter)), c.words);
    }
}

// The ranks run review, error, new, mastered. An unlisted status shares the rank of new, so
// "unlisted" with time 5 falls between "new-new" with 7 and "new-old" with 1. "mastered" comes
// last although it is the newest row.
TEST_F(RepositoryTest, ReviewFirstOrdersByRankThenNewestFirst)
{
    f.add({ .word = "mastered", .status = QStringLiteral("mastered"), .createdAt = 9 });
    f.add({ .word = "new-old", .status = QStringLiteral("new"), .createdAt = 1 });
    f.add({ .word = "unlisted", .status = QStringLiteral("odd"), .createdAt = 5 });
    f.add({ .word = "error", .status = QStringLiteral("error"), .createdAt = 2 });
    f.add({ .word = "review-old", .status = QStringLiteral("review"), .createdAt = 3 });
    f.add({ .word = "review-new", .status = QStringLiteral("review"), .createdAt = 8 });
    f.add({ .word = "new-new", .status = QStringLiteral("new"), .createdAt = 7 });
    auto repo = repository();

    const QStringList expected { "review-new", "review-old", "error", "new-new", "unlisted", "new-old", "mastered" };
    EXPECT_EQ(wordsOf(list(*repo, false, { .reviewFirst = true })), expected);
    // A search narrows the rows but keeps their ranking: three words contain "new", and the one
    // under review still leads.
    EXPECT_EQ(wordsOf(list(*repo, false, { .searchWord = QStringLiteral("new"), .reviewFirst = true })),
        (QStringList { "review-new", "new-new", "new-old" }));
}

// The rows add up to 3 + 2 + 1 + 1 + 1 = 8. New, review and error account for six of them; the
// mastered word and the one with an unlisted status appear only in the total.
TEST_F(RepositoryTest, CountsIgnoreTheFilterAndUnlistedStatuses)
{
    f.addWords(3, QStringLiteral("new"));
    f.addWords(2, QStringLiteral("review"));
    f.addWords(1, QStringLiteral("error"));
    f.addWords(1, QStringLiteral("mastered"));
    f.addWords(1, QStringLiteral("other"));
    auto repo = repository();
    EXPECT_EQ(stats(*repo, false), (VocabularyStats { .total = 8, .newCount = 3, .reviewCount = 2, .errorCount = 1 }));
    EXPECT_EQ(list(*repo, false, { .status = QStringLiteral("error") }).size(), 1u);
}

TEST_F(RepositoryTest, TheListFollowsEveryChangeOfTheTable)
{
    const qint64 id = f.add({ .word = "alpha" });
    auto repo = repository();
    std::vector<VocabularyList> lists;
    // Each delivery is appended, so the size of `lists` tells how many times the watch has fired.
    Subscription watch = repo->watchAll(false, {}, [&](VocabularyList items) { lists.push_back(std::move(items)); });
    ASSERT_TRUE(waitUntil([&] { return lists.size() == 1; }));
    // A second listener of the same rows gets them at once.
    std::optional<VocabularyStats> counts;
    Subscription countsWatch = repo->watchStats(false, [&](VocabularyStats value) { counts = value; });
    // Asserted with no wait: the rows are already loaded for the first listener, so the counts
    // have to arrive during the call itself.
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(counts->total, 1);

    f.add({ .word = "beta", .createdAt = 5 });
    ASSERT_TRUE(waitUntil([&] { return lists.size() == 2; }));
    EXPECT_EQ(wordsOf(lists.back()), (QStringList { "beta", "alpha" }));
    // Also read without a wait of its own, so the counts must be up to date by the time the new
    // list has been received.
    EXPECT_EQ(counts->total, 2);

    await(repo->updateNote(id, QStringLiteral("remember")));
    ASSERT_TRUE(waitUntil([&] { return lists.size() == 3; }));
    // The last delivery is taken, and in it the last row: "alpha" is older than "beta" and so
    // stands at the end.
    EXPECT_EQ(lists.back().back().note, QStringLiteral("remember"));

    // After both cancellations the two inserts below must not add a delivery, so the size stays at
    // 3.
    watch.cancel();
    countsWatch.cancel();
    f.add({ .word = "gamma", .createdAt = 6 });
    f.add({ .word = "delta", .createdAt = 7 });
    EXPECT_EQ(lists.size(), 3u);
    // A listener after everyone left reads the table afresh.
    EXPECT_EQ(list(*repo, false).size(), 4u);
}

TEST_F(RepositoryTest, WritesSetTheirColumnAndTheUpdateTime)
{
    const qint64 id = f.add({ .word = "alpha" });
    auto repo = repository();
    // Moves the clock by more than a minute, so the update time expected below cannot be mistaken
    // for the one the row was created with.
    f.clock->advance(std::chrono::milliseconds(61'500));
    // The row's time is compared in whole seconds, so the clock's milliseconds are cut down the
    // same way.
    const qint64 nowSecs = f.clock->nowMs() / 1000;

    // review, mastered, error, new and review again: the last write is review again.
    for (const char* status : { "review", "mastered", "error", "new", "review" }) {
        await(repo->updateStatus(id, QString::fromLatin1(status)));
    }
    LocalVocabulary row = f.row(id);
    EXPECT_EQ(row.status, QStringLiteral("review"));
    EXPECT_EQ(row.updatedAt.toSecsSinceEpoch(), nowSecs);
    EXPECT_EQ(row.syncStatus, QStringLiteral("localOnly"));

    await(repo->updateNote(id, s("易错")));
    EXPECT_EQ(f.row(id).note, s("易错"));
    await(repo->deleteWord(id));
    // findRow() returns an optional, which can express that the row is gone.
    EXPECT_FALSE(f.findRow(id).has_value());
}

// The three owners have descending creation times, so the unscoped list shows them in the order
// they were added. With scoping on, both the list and the counts are reduced to owner 42.
TEST_F(RepositoryTest, TheLocalLearnerSeesEveryOwnerAndASignedInUserOnlyTheirs)
{
    f.add({ .owner = 42, .word = "account", .createdAt = 3 });
    f.add({ .owner = -1, .word = "local", .createdAt = 2 });
    f.add({ .owner = 7, .word = "other", .createdAt = 1 });
    // The local learner's book: not scoped.
    auto local = repository({ .ownerScoped = false, .ownerId = -1 });
    EXPECT_EQ(wordsOf(list(*local, false)), (QStringList { "account", "local", "other" }));
    // 42 signed in. (Owner 42 adopts the local row unless the adoption is left out, as here.)
    auto signedIn = repository({ .ownerScoped = true, .ownerId = 42 });
    EXPECT_EQ(wordsOf(list(*signedIn, true)), (QStringList { "account" }));
    EXPECT_EQ(stats(*signedIn, true).total, 1);
}

TEST_F(RepositoryTest, AWriteOutsideTheViewIsRefusedAndChangesNothing)
{
    const qint64 mine = f.add({ .owner = 42, .word = "mine" });
    const qint64 theirs = f.add({ .owner = 7, .word = "theirs" });
    auto signedIn = repository({ .ownerScoped = true, .ownerId = 42 });

    // True only for a StateError with the missing-word message. A write that succeeds or fails
    // with a different message gives false, and an exception of another type leaves the lambda and
    // fails the test. The task is awaited inside the try block so that its error surfaces there.
    const auto refused = [&](QCoro::Task<> task) {
        try {
            await(std::move(task));
        } catch (const StateError& error) {
            return error.message() == LocalVocabularyRepository::kMissingWordMessage;
        }
        return false;
    };
    EXPECT_TRUE(refused(signedIn->updateStatus(theirs, QStringLiteral("review"))));
    EXPECT_TRUE(refused(signedIn->updateNote(theirs, QStringLiteral("x"))));
    EXPECT_TRUE(refused(signedIn->deleteWord(theirs)));
    const LocalVocabulary row = f.row(theirs);
    EXPECT_EQ(row.status, QStringLiteral("new"));
    EXPECT_EQ(row.note, QString());
    // The unchanged update time shows that none of the refused writes touched the row, not even
    // its timestamp.
    EXPECT_EQ(row.updatedAt.toSecsSinceEpoch(), VocabularyFixture::kBaseSecs);
    // A missing row is refused the same way.
    EXPECT_TRUE(refused(signedIn->deleteWord(mine + 100)));

    // The same repository can still write its own row, so the refusals above come from the owner
    // and not from a repository that refuses everything.
    await(signedIn->updateStatus(mine, QStringLiteral("review")));
    EXPECT_EQ(f.row(mine).status, QStringLiteral("review"));
    // The local learner's view shows every row, so its writes reach any owner.
    auto local = repository({ .ownerScoped = false, .ownerId = -1 });
    await(local->updateNote(theirs, QStringLiteral("seen")));
    EXPECT_EQ(f.row(theirs).note, QStringLiteral("seen"));
    await(local->deleteWord(theirs));
    EXPECT_FALSE(f.findRow(theirs).has_value());
}

// Owner ids are distinct per test: the set of adopted owners lives for the whole run.
TEST_F(RepositoryTest, AdoptionRunsOncePerOwnerAndRun)
{
    // Owners 0 and -1 mark words without an account and are up for adoption; 7 is a real owner and
    // must keep its word.
    const std::vector<qint64> ids { f.add({ .owner = 0, .word = "zero" }), f.add({ .owner = -1, .word = "local" }),
        f.add({ .owner = 7, .word = "seven" }) };
    auto first = repository({ .ownerScoped = true, .ownerId = 4201 });
    await(first->adoptOrphansIfNeeded());
    EXPECT_EQ(ownersOf(ids), (std::vector<qint64> { 4201, 4201, 7 }));
    // Adoption changes the owner only, so the word does not look freshly edited.
    EXPECT_EQ(f.row(ids[0]).updatedAt.toSecsSinceEpoch(), VocabularyFixture::kBaseSecs);

    // The same owner again in this run: no second update.
    const qint64 later = f.add({ .owner = -1, .word = "later" });
    // A new repository object for the same owner, which shows that the memory of finished
    // adoptions does not belong to a single object.
    auto second = repository({ .ownerScoped = true, .ownerId = 4201 });
    await(second->adoptOrphansIfNeeded());
    EXPECT_EQ(f.row(later).ownerId, -1);
    // Another owner takes what 0 and -1 gained since.
    auto other = repository({ .ownerScoped = true, .ownerId = 4202 });
    await(other->adoptOrphansIfNeeded());
    EXPECT_EQ(f.row(later).ownerId, 4202);
}

TEST_F(RepositoryTest, AFailedAdoptionIsSwallowedAndTriedAgain)
{
    const qint64 id = f.add({ .owner = 0, .word = "zero" });
    // The trigger makes SQLite abort an update that sets owner_id, so the adoption fails inside a
    // real database while the rest of the table works as usual.
    f.exec(QStringLiteral("CREATE TRIGGER refuse_owner BEFORE UPDATE OF owner_id ON local_vocabularies "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    auto failing = repository({ .ownerScoped = true, .ownerId = 4301 });
    EXPECT_NO_THROW(await(failing->adoptOrphansIfNeeded()));
    EXPECT_EQ(f.row(id).ownerId, 0);

    f.exec(QStringLiteral("DROP TRIGGER refuse_owner"));
    // Uses the same owner as the failed attempt. If that failure had been remembered as done, this
    // call would skip the update and the row would stay with owner 0.
    auto retry = repository({ .ownerScoped = true, .ownerId = 4301 });
    await(retry->adoptOrphansIfNeeded());
    EXPECT_EQ(f.row(id).ownerId, 4301);
}

// An unscoped repository already shows the rows of every owner, so there is nothing to take over
// and the word keeps owner 0.
TEST_F(RepositoryTest, TheLocalLearnerNeverAdopts)
{
    const qint64 id = f.add({ .owner = 0, .word = "zero" });
    auto local = repository({ .ownerScoped = false, .ownerId = -1 });
    await(local->adoptOrphansIfNeeded());
    EXPECT_EQ(f.row(id).ownerId, 0);
}

} // namespace
} // namespace kestrine::test
