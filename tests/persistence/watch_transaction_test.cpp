// Watched queries and transactions: when watchers run again, and what other callers see while a
// transaction is open.
#include "persistence/database_fixture.h"

#include "core/persistence/checked_executor.h"
#include "core/persistence/persistence_providers.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// The value defaults to v because these tests tell rows apart by key alone.
AppMetadataCompanion entry(const char* key, const char* value = "v")
{
    return { .key = s(key), .value = s(value) };
}

// Each element of values is one complete result set, so count() is the number of deliveries and
// not of rows. The watch callbacks write here through a reference, so the object has to outlive
// its subscription; declaring it before the subscription gives that order.
struct Deliveries {
    std::vector<std::vector<AppMetadataData>> values;
    int errors = 0;
    size_t count() const { return values.size(); }
    // Needs at least one delivery, since back() on an empty vector is undefined. Callers wait for
    // a count first.
    QStringList lastKeys() const
    {
        QStringList keys;
        for (const auto& row : values.back()) {
            keys << row.key;
        }
        return keys;
    }
};

// Ordering by key fixes the row order, so lastKeys() can be compared with a literal list whatever
// the insertion order was.
WatchSubscription watchMetadata(AppDatabase& db, Deliveries& out)
{
    return db.watch<AppMetadataTable>(
        { .orderBy = { AppMetadataTable::key.asc() } },
        [&out](std::vector<AppMetadataData> rows) { out.values.push_back(std::move(rows)); },
        [&out](std::exception_ptr) { ++out.errors; });
}

// A round trip through the worker: any re-run queued before it has delivered when it returns.
void settle(AppDatabase& db)
{
    // Call this before asserting that a count did not change. Without it an unwanted re-run could
    // still be on its way, and the check would pass too early.
    await(db.selectRaw(s("SELECT 1")));
}

// The insert has completed by the time of the throw, so there is a real write to undo. The
// exception leaving the body is what rolls the transaction back, and the caller's await rethrows
// it.
QCoro::Task<> insertThenFail(Executor& tx)
{
    co_await tx.insert(entry("rolled-back"));
    throw StateError(s("失败"));
}

// The result travels through transaction() to whoever awaits it, so the caller can check for 2.
QCoro::Task<int> insertTwo(Executor& tx)
{
    co_await tx.insert(entry("a"));
    co_await tx.insert(entry("b"));
    co_return 2;
}

TEST(WatchedQueries, EmitAtOnceThenAfterCommittedWritesOnly)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    Deliveries seen;
    auto subscription = watchMetadata(*db, seen);
    // The first delivery comes from watching itself, before any write, and shows the empty table.
    // Waiting for it gives the later counts a fixed start of 1.
    ASSERT_TRUE(waitUntil([&] { return seen.count() == 1; }));
    EXPECT_TRUE(seen.values.back().empty());

    await(db->insert(entry("plain")));
    ASSERT_TRUE(waitUntil([&] { return seen.count() == 2; }));
    EXPECT_EQ(seen.lastKeys(), QStringList { s("plain") });

    // A write to another table, and a rolled-back transaction, run nothing.
    await(db->insert(FoldersCompanion { .name = s("f") }));
    EXPECT_THROW(await(db->transaction(insertThenFail)), StateError);
    settle(*db);
    EXPECT_EQ(seen.count(), 2u);
    EXPECT_EQ(await(db->select<AppMetadataTable>()).size(), 1u);

    // A committed transaction runs the query once more, with both rows.
    EXPECT_EQ(await(db->transaction(insertTwo)), 2);
    ASSERT_TRUE(waitUntil([&] { return seen.count() == 3; }));
    // The row plain went in first but comes last, because the watch sorts by key.
    EXPECT_EQ(seen.lastKeys(), (QStringList { s("a"), s("b"), s("plain") }));

    // A raw statement re-runs the watchers of the tables it declares.
    await(db->executeRaw(s("DELETE FROM app_metadata WHERE key = ?"), { s("a") }, { s("app_metadata") }));
    ASSERT_TRUE(waitUntil([&] { return seen.count() == 4; }));
    EXPECT_EQ(seen.lastKeys(), (QStringList { s("b"), s("plain") }));

    subscription.cancel();
    // The same kind of insert raised the count earlier; after cancel() it must stay at 4.
    await(db->insert(entry("after")));
    settle(*db);
    EXPECT_EQ(seen.count(), 4u);
    EXPECT_EQ(seen.errors, 0);
}

TEST(WatchedQueries, RawAndJoinWatchesNameTheirTables)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    std::vector<qint64> counts;
    // The last list names the tables whose writes re-run this query. The join watch below gets no
    // such list, as its typed query already refers to both tables.
    auto raw = db->watchRaw(s("SELECT count(*) AS n FROM folders WHERE is_deleted = ?"), { false }, { s("folders") },
        [&counts](SqlResult result) { counts.push_back(result.front().read<qint64>(s("n"))); });
    int joins = 0;
    auto join = db->watchJoin(
        JoinQuery::from<DocumentsTable>().innerJoin<NotebooksTable>(DocumentsTable::notebookId == NotebooksTable::id),
        [&joins](SqlResult) { ++joins; });
    ASSERT_TRUE(waitUntil([&] { return counts.size() == 1 && joins == 1; }));
    await(db->insert(FoldersCompanion { .name = s("f") }));
    ASSERT_TRUE(waitUntil([&] { return counts.size() == 2; }));
    EXPECT_EQ(counts.back(), 1);
    // Only one of the two joined tables is written, and this test adds no document. The re-run
    // therefore follows from the write to the table, not from a changed result.
    await(db->insertOnConflictUpdate(NotebooksCompanion::insert(
        { .id = s("nb"), .ownerId = 1, .name = s("N"), .colorValue = 1, .englishLevel = 2 })));
    ASSERT_TRUE(waitUntil([&] { return joins == 2; }));
    settle(*db);
    // Still 2: the notebook write did not re-run the count over folders.
    EXPECT_EQ(counts.size(), 2u);
}

TEST(WatchedQueries, FeedAStreamProvider)
{
    DatabaseFixture fixture;
    auto database = std::shared_ptr<AppDatabase>(fixture.open());
    const StreamProvider<std::vector<AppMetadataData>> entriesProvider(
        [](Ref& ref, StreamSink<std::vector<AppMetadataData>> sink) {
            auto db = ref.watch(appDatabaseProvider);
            // The subscription sits in a shared_ptr so that the onDispose closure can keep it
            // alive after this function has returned, and cancel it later.
            auto subscription = std::make_shared<WatchSubscription>(db->watch<AppMetadataTable>(
                {}, [sink](std::vector<AppMetadataData> rows) { sink.add(std::move(rows)); },
                [sink](std::exception_ptr error) { sink.addError(error); }));
            ref.onDispose([subscription] { subscription->cancel(); });
        });
    ProviderContainer container({ appDatabaseProvider.overrideWithValue(database) });
    ASSERT_TRUE(waitUntil([&] { return container.read(entriesProvider).hasValue(); }));
    EXPECT_TRUE(container.read(entriesProvider).value().empty());
    await(database->insert(entry("k")));
    ASSERT_TRUE(waitUntil([&] { return container.read(entriesProvider).value().size() == 1; }));
}

QCoro::Task<> holdOpen(Executor& tx, Latch* latch)
{
    co_await tx.insert(entry("first"));
    // Getting here means the first insert has finished, so isWaiting() tells a test that the
    // transaction is open with one row written and not yet committed.
    Completion<> released = latch->wait();
    co_await released;
    // Runs while the other caller's select is waiting: only this transaction reaches the worker.
    co_await tx.insert(entry("second"));
}

// The tests start this without awaiting it, and it works through raw pointers, so latch and done
// must stay alive until it has finished.
QCoro::Task<> runHeld(AppDatabase* db, Latch* latch, bool* done)
{
    // The lambda is not a coroutine itself. It passes latch on as a parameter, which holdOpen
    // keeps in its own frame across its suspensions.
    auto body = [latch](Executor& tx) { return holdOpen(tx, latch); };
    co_await db->transaction(body);
    *done = true;
}

// The flag is set after the rows are assigned, so a true done means the rows are complete.
QCoro::Task<> readAll(AppDatabase* db, std::vector<AppMetadataData>* rows, bool* done)
{
    *rows = co_await db->select<AppMetadataTable>();
    *done = true;
}

TEST(Transactions, OtherCallersWaitForTheOpenTransaction)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    Latch latch;
    bool transactionDone = false;
    // The task is not awaited. A QCoro task starts running at the call and carries on by itself
    // when what it awaits completes.
    runHeld(db.get(), &latch, &transactionDone);
    ASSERT_TRUE(waitUntil([&] { return latch.isWaiting(); }));

    std::vector<AppMetadataData> seen;
    bool readDone = false;
    readAll(db.get(), &seen, &readDone);
    // The select was issued before this release, so the second insert comes after it yet has to
    // run first. If the insert had to take its turn behind the select, each would wait for the
    // other and neither flag would be set.
    latch.release();
    // The transaction's own later statement passes the waiting select.
    ASSERT_TRUE(waitUntil([&] { return transactionDone; }));
    ASSERT_TRUE(waitUntil([&] { return readDone; }));
    // Two rows mean the select ran after the second insert; run while the latch was held, it would
    // have found one.
    EXPECT_EQ(seen.size(), 2u);
}

TEST(Transactions, WaitingCallerDoesNotRunBeforeTheCommit)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    Latch latch;
    bool transactionDone = false;
    runHeld(db.get(), &latch, &transactionDone);
    ASSERT_TRUE(waitUntil([&] { return latch.isWaiting(); }));
    std::vector<AppMetadataData> seen;
    bool readDone = false;
    readAll(db.get(), &seen, &readDone);
    // However long the transaction stays open (awaiting file work, say), the select waits.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The two turns of the event loop give a select that was not held back a chance to finish and
    // fail this check.
    EXPECT_FALSE(readDone);
    latch.release();
    ASSERT_TRUE(waitUntil([&] { return readDone; }));
    // Checked without a wait of its own: once the read is done, the transaction's caller must
    // already have been resumed.
    EXPECT_TRUE(transactionDone);
    EXPECT_EQ(seen.size(), 2u);
}

QCoro::Task<> nestedFails(Executor& tx)
{
    co_await tx.insert(entry("inner"));
    throw StateError(s("内层失败"));
}

QCoro::Task<> insertKept(Executor& tx)
{
    co_await tx.insert(entry("kept"));
}

QCoro::Task<> outerKeepsGoing(Executor& tx)
{
    co_await tx.insert(entry("outer"));
    try {
        // Catching the error here limits the undo to the inner scope. The row inner is gone, outer
        // stays, and the transaction can go on to the next nested scope.
        co_await tx.transaction(nestedFails);
    } catch (const StateError&) {
    }
    co_await tx.transaction(insertKept);
}

TEST(Transactions, NestedTransactionsAreSavepoints)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    Deliveries seen;
    auto subscription = watchMetadata(*db, seen);
    ASSERT_TRUE(waitUntil([&] { return seen.count() == 1; }));
    await(db->transaction(outerKeepsGoing));
    ASSERT_TRUE(waitUntil([&] { return seen.count() == 2; }));
    EXPECT_EQ(seen.lastKeys(), (QStringList { s("kept"), s("outer") }));
}

QCoro::Task<> dropTheWholeTransaction(Executor& tx)
{
    // What SQLite does on its own after some failures (a full disk, an I/O error).
    co_await tx.executeRaw(s("ROLLBACK"));
    // The ROLLBACK has ended the outer transaction and its savepoints with it. The throw then
    // reaches the caller looking like an ordinary nested failure.
    throw StateError(s("失败"));
}

QCoro::Task<> keepWritingAfterALostTransaction(Executor& tx)
{
    co_await tx.insert(entry("outer"));
    try {
        co_await tx.transaction(dropTheWholeTransaction);
    } catch (const StateError&) {
    }
    // With no transaction open, SQLite would commit this insert on its own, and the row would
    // outlive a transaction that failed. The test expects it to be refused instead.
    co_await tx.insert(entry("after"));
}

TEST(Transactions, NothingRunsOutsideATransactionThatSqliteDropped)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    // The body swallows the nested error, so the StateError seen here comes from what follows its
    // catch.
    EXPECT_THROW(await(db->transaction(keepWritingAfterALostTransaction)), StateError);
    EXPECT_TRUE(await(db->select<AppMetadataTable>()).empty());
    await(db->insert(entry("later")));
    EXPECT_EQ(await(db->select<AppMetadataTable>()).size(), 1u);
}

QCoro::Task<> violateForeignKey(Executor& tx)
{
    // A valid row goes in first, so that the failure after it has something to roll back.
    co_await tx.insert(entry("before"));
    InkNotesCompanion orphan = InkNotesCompanion::insert({ .id = s("i"),
        .documentId = s("missing"),
        .ownerId = 1,
        .quote = s("q"),
        .startOffset = 0,
        .vectorKey = s("v"),
        .previewKey = s("p") });
    co_await tx.insert(std::move(orphan));
}

TEST(Transactions, FailedStatementRollsBackAndFreesTheDatabase)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    EXPECT_THROW(await(db->transaction(violateForeignKey)), SqliteError);
    EXPECT_TRUE(await(db->select<AppMetadataTable>()).empty());
    await(db->insert(entry("after")));
    EXPECT_EQ(await(db->select<AppMetadataTable>()).size(), 1u);
}

// The flag is taken as a shared_ptr by value, so the coroutine's frame keeps it alive. It turns
// false between the two inserts: the first is allowed, the second refused.
QCoro::Task<> insertThenStopHolding(Executor& tx, std::shared_ptr<bool> holds)
{
    co_await tx.insert(entry("first"));
    *holds = false;
    co_await tx.insert(entry("second"));
}

// Work that writes through a checked executor (account work whose account may sign out) is asked
// about before each write inside its transaction too, not only when the transaction opens: a write
// after the question stopped holding is refused and the whole transaction rolls back.
TEST(Transactions, ACheckedTransactionAsksBeforeEachWriteInside)
{
    DatabaseFixture fixture;
    std::shared_ptr<AppDatabase> db = fixture.open();
    auto holds = std::make_shared<bool>(true);
    // The check refuses by throwing and agrees by returning.
    const auto checked = std::make_shared<CheckedExecutor>(db, [holds] {
        if (!*holds) {
            throw StateError(s("已停止"));
        }
    });
    const auto body = [holds](Executor& tx) { return insertThenStopHolding(tx, holds); };
    EXPECT_THROW(await(checked->transaction(body)), StateError);
    EXPECT_TRUE(await(db->select<AppMetadataTable>()).empty());
    // Nested scopes are asked too, and the database is free afterwards.
    *holds = true;
    const auto nested = [holds](Executor& tx) {
        const auto inner = [holds](Executor& scope) { return insertThenStopHolding(scope, holds); };
        return tx.transaction(inner);
    };
    EXPECT_THROW(await(checked->transaction(nested)), StateError);
    EXPECT_TRUE(await(db->select<AppMetadataTable>()).empty());
    // This goes through db itself, because holds is false again by now and checked would refuse
    // the write.
    await(db->insert(entry("later")));
    EXPECT_EQ(await(db->select<AppMetadataTable>()).size(), 1u);
}

} // namespace
