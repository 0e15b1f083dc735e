/*
 * Checks the sync queue from the moment a change is queued until its row is sent, retried, given
 * up or cleaned up. Tests queue changes through the enqueue routines, run flushes against the stub
 * service, and compare the queue rows with the requests the stub received. Time comes from the
 * fixture's fake clock, which stands still until a test advances it, so due times and ages can be
 * checked to the millisecond. Tests that need a change to arrive during a push hold that push at
 * the stub and release it afterwards.
 */
#include "sync/sync_fixture.h"

#include "features/sync/data/sync_queue_store.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace kestrine;
using namespace kestrine::test;

namespace {

const QString kAdd = QStringLiteral("add");
const QString kUpdate = QStringLiteral("update");

// An unfiled note with a sync id, queued.
qint64 queuedNote(SyncFixture& f, const QString& noteId, const QString& op = QStringLiteral("add"))
{
    const qint64 row = f.addNote(noteId, std::nullopt);
    await(enqueueArticleChange(*f.container, row, op, test::learnerGuardOf(*f.container)));
    return row;
}

// Every change is queued for the learner who made it, given as that learner's guard: the routines
// cannot be called without one, nor with a bare account number, so none of them falls back to
// whoever holds the session when the queue is reached.
template <class Container>
concept QueuesAnArticleWithoutAGuard = requires(Container& container)
{
    // The call depends on the template parameter, so a missing overload makes the concept false
    // instead of stopping the build. The same holds for the three concepts below.
    enqueueArticleChange(container, qint64(1), QString());
};
template <class Container>
concept QueuesAFolderWithoutAGuard = requires(Container& container)
{
    enqueueFolderChange(container, qint64(1), QString());
};
template <class Container>
concept BindsFoldersWithoutAGuard = requires(Container& container)
{
    ensureAncestorFoldersBound(container, std::optional<qint64>(1));
};
template <class Container>
concept QueuesForABareAccount = requires(Container& container)
{
    // Fails to match only as long as an optional account number does not convert to a guard by
    // itself.
    enqueueArticleChange(container, qint64(1), QString(), std::optional<qint64>(7));
};
// These run at compile time: giving the guard parameter a default value, or adding an overload
// without it, breaks the build here.
static_assert(!QueuesAnArticleWithoutAGuard<ProviderContainer>);
static_assert(!QueuesAFolderWithoutAGuard<ProviderContainer>);
static_assert(!BindsFoldersWithoutAGuard<ProviderContainer>);
static_assert(!QueuesForABareAccount<ProviderContainer>);

// The first push waits at the stub until the test lets it go, then gets `firstStatus`; later pushes
// are accepted at once. Letting go also happens when the test ends early.
struct HeldFirstPush {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int seen = 0;

    // May be called more than once. A test releases the push itself, and the holder below does so
    // again when it is destroyed.
    void release()
    {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

struct HeldFirstPushRelease {
    // Shares ownership, so the gate still exists when the destructor releases it.
    std::shared_ptr<HeldFirstPush> held;
    ~HeldFirstPushRelease() { held->release(); }
};

std::shared_ptr<HeldFirstPush> holdFirstPush(SyncFixture& f, int firstStatus)
{
    auto held = std::make_shared<HeldFirstPush>();
    f.stub.on("POST", "/api/api/article/sync-push", [held, firstStatus](const StubRequest& request) {
        std::unique_lock lock(held->mutex);
        // Counted under the lock, so only one push can be the first. Later ones skip the wait and
        // the chosen status.
        if (++held->seen == 1) {
            held->changed.wait_for(lock, std::chrono::seconds(60), [&held] { return held->released; });
            // A status of 200 falls through to the normal accepting answer below.
            if (firstStatus != 200) {
                return StubResponse::json(Json { { "message", "down" } }, firstStatus);
            }
        }
        const Json meta = SyncFixture::metaOf(request);
        return StubResponse::json(envelopeOf(Json { { "syncId", meta.value("syncId", "") }, { "version", 1 },
            { "lastModifiedAt", nullptr }, { "articleId", nullptr } }));
    });
    return held;
}

std::string pushedText(const StubRequest& push)
{
    for (const StubPart& part : push.parts) {
        if (part.name == "file") {
            return part.content;
        }
    }
    // A marker instead of an empty string, so a push without a file part cannot pass for one with
    // an empty note.
    return "<no file>";
}

TEST(SyncQueue, SignedOutOrLoadingChangesNothing)
{
    // Runs once with the local session and once with no session value at all. Each round builds a
    // new fixture, so nothing carries over.
    for (const std::optional<SessionSnapshot>& session :
        { std::optional(SessionSnapshot::local()), std::optional<SessionSnapshot>() }) {
        SyncFixture f(session);
        f.acceptPushes();
        const qint64 folder = f.addFolder(QStringLiteral("F"));
        const qint64 note = f.addNote(QStringLiteral("n"), std::nullopt);
        await(enqueueFolderChange(*f.container, folder, kAdd, test::learnerGuardOf(*f.container)));
        await(enqueueArticleChange(*f.container, note, kAdd, test::learnerGuardOf(*f.container)));
        await(ensureAncestorFoldersBound(*f.container, folder, test::learnerGuardOf(*f.container)));
        const SyncFlushResult result = f.flush();
        // The flush has to report that it did not run. The checks below add that the enqueue
        // routines left no trace either: no queue row, no sync id on the folder or the note, and
        // no request.
        EXPECT_FALSE(result.ran);
        EXPECT_TRUE(f.tasks().empty());
        EXPECT_FALSE(f.folder(folder).syncId.has_value());
        EXPECT_FALSE(f.article(note).syncId.has_value());
        EXPECT_TRUE(f.stub.requests().empty());
    }
}

TEST(SyncQueue, ASessionWithoutUserCountsAsSignedIn)
{
    // Unlike the local() session of the test above, an empty() one still lets the change into the
    // queue.
    SyncFixture f(SessionSnapshot::empty());
    const qint64 note = f.addNote(QStringLiteral("n"), std::nullopt);
    await(enqueueArticleChange(*f.container, note, kAdd, test::learnerGuardOf(*f.container)));
    EXPECT_EQ(f.tasks().size(), 1u);
}

// A change reaches the queue after another account signed in (a save that lands late): it is still
// the change of the account that made it.
TEST(SyncQueue, AChangeIsQueuedForWhoMadeItNotForWhoHoldsTheSessionWhenItIsQueued)
{
    SyncFixture f;
    const qint64 note = f.addNote(QStringLiteral("n"), std::nullopt);
    const qint64 folder = f.addFolder(QStringLiteral("F"));
    // Taken before the switch, while user 7 holds the session. A guard taken after it would name
    // user 8 and the test would prove nothing.
    const AccountGuard madeBy = test::learnerGuardOf(*f.container);
    SessionSnapshot other = signedInSession();
    other.user->setId(8);
    // The switch is made both in the service session and in the container's session controller.
    f.service->switchTo(other);
    f.container->notifier(sessionControllerProvider).setState(AsyncValue<SessionSnapshot>::data(other));
    await(enqueueArticleChange(*f.container, note, kAdd, madeBy));
    await(ensureAncestorFoldersBound(*f.container, folder, madeBy));
    const std::vector<SyncQueueData> rows = f.tasks();
    // One row for the note and one for the folder, so both enqueue paths are checked for their
    // owner.
    ASSERT_EQ(rows.size(), 2u);
    for (const SyncQueueData& row : rows) {
        EXPECT_EQ(row.ownerId, std::optional<qint64>(7)) << row.resourceType.toStdString();
    }
}

TEST(SyncQueue, EnqueueGivesAVersionFourSyncIdAndKeepsOneRowPerResource)
{
    SyncFixture f;
    const qint64 note = f.addNote(QStringLiteral("n"), std::nullopt);
    await(enqueueArticleChange(*f.container, note, kAdd, test::learnerGuardOf(*f.container)));
    const QString syncId = f.article(note).syncId.value();
    // The third group has to start with 4, the UUID version, and the fourth with 8, 9, a or b, the
    // standard variant. Only lowercase digits without braces match.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
            .match(syncId)
            .hasMatch())
        << syncId.toStdString();

    // A failed attempt, then a new change: the row is revived and keeps the failure's text.
    SyncQueueStore store(f.db, f.clock);
    // Puts a failed attempt on the row, so that the zero retry count and zero due time expected
    // below show a real reset.
    await(store.markRetry(f.task(QStringLiteral("article"), syncId), QStringLiteral("boom")));
    // Without this step both changes would carry the same time, and the check on lastModifyAt
    // could not tell whether the second one was recorded.
    f.clock->advance(std::chrono::seconds(10));
    await(enqueueArticleChange(*f.container, note, kUpdate, test::learnerGuardOf(*f.container)));
    const std::vector<SyncQueueData> rows = f.tasks();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].opType, kUpdate);
    EXPECT_EQ(rows[0].retryCount, 0);
    EXPECT_EQ(rows[0].nextRetryAt, 0);
    EXPECT_EQ(rows[0].syncStatus, QStringLiteral("pending"));
    EXPECT_EQ(rows[0].lastModifyAt, f.clock->nowMs());
    EXPECT_EQ(rows[0].errorMsg, std::optional<QString>(QStringLiteral("boom")));
    // The second change reuses the note's sync id. A new one would no longer match the row already
    // queued.
    EXPECT_EQ(f.article(note).syncId.value(), syncId);
}

TEST(SyncQueue, AFolderWithoutRowQueuesNothing)
{
    SyncFixture f;
    // No folder was added, so this id has no row. The call still has to finish normally, without
    // queueing anything.
    await(enqueueFolderChange(*f.container, 4242, kAdd, test::learnerGuardOf(*f.container)));
    f.settle();
    EXPECT_TRUE(f.tasks().empty());
    EXPECT_TRUE(f.stub.requests().empty());
}

TEST(SyncQueue, RetryScheduleRunsUpToTheErrorState)
{
    SyncFixture f;
    f.failPushes();
    const qint64 note = queuedNote(f, QStringLiteral("n"));
    const QString uuid = f.article(note).syncId.value();
    // Seconds to wait after the first, second and later failures. Seven waits allow eight
    // attempts: the first one, then one after each wait. The eighth failure has no wait left and
    // ends in the error state.
    const std::vector<qint64> waits { 2, 5, 10, 30, 300, 300, 300 };
    for (size_t attempt = 0; attempt < waits.size(); ++attempt) {
        const SyncFlushResult result = f.flush();
        EXPECT_EQ(result.retried, 1) << attempt;
        const SyncQueueData row = f.task(QStringLiteral("article"), uuid);
        EXPECT_EQ(row.retryCount, qint64(attempt + 1));
        // The clock stands still during a flush, so the due time is exact. The first failure gives
        // now plus 2000 ms and the fourth gives now plus 30000 ms.
        EXPECT_EQ(row.nextRetryAt, f.clock->nowMs() + waits[attempt] * 1000) << attempt;
        EXPECT_EQ(row.syncStatus, QStringLiteral("pending"));
        // The failure's own text, which names the status the service answered with.
        EXPECT_TRUE(row.errorMsg.value_or(QString()).contains(QStringLiteral("500")));
        // One millisecond early it is not due; at its time it is.
        f.clock->advance(std::chrono::milliseconds(waits[attempt] * 1000 - 1));
        // After the first failure this flush runs at 1999 ms and finds nothing due. The next
        // millisecond makes the task due for the flush that opens the following round.
        EXPECT_EQ(f.flush().due, 0) << attempt;
        f.clock->advance(std::chrono::milliseconds(1));
    }
    // Read before the last attempt, because giving up has to leave the due time as it was.
    const qint64 lastWaitEnd = f.task(QStringLiteral("article"), uuid).nextRetryAt;
    const SyncFlushResult last = f.flush();
    EXPECT_EQ(last.failed, 1);
    const SyncQueueData row = f.task(QStringLiteral("article"), uuid);
    EXPECT_EQ(row.syncStatus, QStringLiteral("error"));
    EXPECT_EQ(row.retryCount, 8);
    EXPECT_EQ(row.nextRetryAt, lastWaitEnd);
    // Seven retried attempts and the final one. The flushes made one millisecond early sent
    // nothing.
    EXPECT_EQ(f.pushes().size(), 8u);

    // Given up: not sent again until reset.
    f.clock->advance(std::chrono::hours(1));
    // The due time has long passed by now, so it is the error state alone that holds the task
    // back.
    EXPECT_EQ(f.flush().due, 0);
    EXPECT_EQ(await(retryAllSyncErrors(*f.container)), 1);
    const SyncQueueData reset = f.task(QStringLiteral("article"), uuid);
    EXPECT_EQ(reset.syncStatus, QStringLiteral("pending"));
    EXPECT_EQ(reset.retryCount, 0);
    EXPECT_EQ(reset.nextRetryAt, 0);
    // The reset keeps the text of the last failure. Only the successful push below clears it.
    EXPECT_TRUE(reset.errorMsg.has_value());
    // Takes the place of the failing answer on the same route.
    f.acceptPushes();
    const SyncFlushResult sent = f.flush();
    EXPECT_EQ(sent.done, 1);
    EXPECT_TRUE(sent.allDone());
    EXPECT_FALSE(f.task(QStringLiteral("article"), uuid).errorMsg.has_value());
}

TEST(SyncQueue, FoldersGoBeforeArticlesAndOtherKindsFinishWithoutRequest)
{
    SyncFixture f;
    f.acceptFolders();
    f.acceptPushes();
    // The note is queued first and the folder last, so sending in queue order would put the
    // article ahead and fail the test.
    queuedNote(f, QStringLiteral("first"));
    // Inserted straight into the table, with the signed-in user as owner so that this user's flush
    // picks it up.
    await(f.db->insert(SyncQueueCompanion::insert(
        { .resourceType = QStringLiteral("tag"), .resourceUuid = QStringLiteral("t"), .opType = kAdd },
        { .ownerId = std::optional<qint64>(userIdOf(*signedInSession().user)) })));
    const qint64 folder = f.addFolder(QStringLiteral("Later"));
    await(enqueueFolderChange(*f.container, folder, kAdd, test::learnerGuardOf(*f.container)));
    // The test never calls flush() itself: queueing the folder started the run that settle() waits
    // for.
    f.settle();
    const std::vector<StubRequest> requests = f.stub.requests();
    // Three tasks but two requests, as the tag is marked done without one.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/folders");
    EXPECT_EQ(requests[1].path, "/api/api/article/sync-push");
    for (const SyncQueueData& row : f.tasks()) {
        EXPECT_EQ(row.syncStatus, QStringLiteral("success")) << row.resourceType.toStdString();
    }
    // The stub's counter starts at 100, so its first folder id has to end up on the local row.
    EXPECT_EQ(f.folder(folder).remoteId, std::optional<qint64>(100));
    EXPECT_FALSE(f.folder(folder).isLocalOnly);
}

TEST(SyncQueue, CleanupDeletesSentTasksOlderThanSevenDays)
{
    SyncFixture f;
    f.acceptPushes();
    queuedNote(f, QStringLiteral("old"));
    // Sets the two changes one millisecond apart, so that a single limit can fall between them.
    f.clock->advance(std::chrono::milliseconds(1));
    queuedNote(f, QStringLiteral("newer"));
    EXPECT_EQ(f.flush().done, 2);
    // Exactly seven days after the older one's change: both kept.
    f.clock->advance(std::chrono::milliseconds(syncqueue::kCleanupAgeMs - 1));
    // With the first change at 0 and the limit at L, the clock now reads 1 + (L - 1) = L. The
    // older task is exactly L old and stays, so only a greater age is deleted. One millisecond
    // later it is L + 1 old and goes, while the newer one is exactly L old and stays.
    EXPECT_EQ(await(cleanupSyncedSyncTasks(*f.container)), 0);
    f.clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(await(cleanupSyncedSyncTasks(*f.container)), 1);
    ASSERT_EQ(f.tasks().size(), 1u);

    // A task that waited for a flush longer than that is deleted by the same flush that sends it.
    queuedNote(f, QStringLiteral("late"));
    // Age counts from the change and not from the sending, so this task is already past the limit
    // when it goes out. It still counts as done, and the row kept above is deleted along with it.
    f.clock->advance(std::chrono::milliseconds(syncqueue::kCleanupAgeMs + 1));
    EXPECT_EQ(f.flush().done, 1);
    EXPECT_TRUE(f.tasks().empty());
}

TEST(SyncQueue, ConcurrentFlushesSendEachTaskOnce)
{
    SyncFixture f;
    f.acceptPushes();
    for (int i = 0; i < 3; ++i) {
        queuedNote(f, QStringLiteral("n%1").arg(i));
    }
    // Neither call is awaited yet, so the second one arrives while the first run is still open.
    auto first = flushPendingSyncs(*f.container);
    auto second = flushPendingSyncs(*f.container);
    // A change made while the first run goes is covered by the run the next caller joins.
    const qint64 late = f.addNote(QStringLiteral("late"), std::nullopt);
    await(enqueueArticleChange(*f.container, late, kAdd, test::learnerGuardOf(*f.container)));
    auto third = flushPendingSyncs(*f.container);
    const SyncFlushResult a = await(std::move(first));
    const SyncFlushResult b = await(std::move(second));
    const SyncFlushResult c = await(std::move(third));
    // The late change went with the first run or with the one after it, never with both.
    EXPECT_GE(a.done, 3);
    // The second and third callers joined the same run and get equal results, which is why only
    // one of them is added below. The sum is 4 + 0 if the late change went with the first run and
    // 3 + 1 if it did not.
    EXPECT_EQ(b, c);
    EXPECT_EQ(a.done + b.done, 4);
    EXPECT_EQ(f.pushes().size(), 4u);
    for (const SyncQueueData& row : f.tasks()) {
        EXPECT_EQ(row.syncStatus, QStringLiteral("success"));
    }
}

TEST(SyncQueue, AChangeSavedWhileItsPushRunsGoesOutAfterIt)
{
    // Whether the push that read the old text succeeds or fails, the newer text follows it.
    for (const int firstStatus : { 200, 500 }) {
        SCOPED_TRACE(firstStatus);
        SyncFixture f;
        // Declared after the fixture and so destroyed before it. A failed assertion below then
        // still frees the waiting handler before the stub goes away.
        const HeldFirstPushRelease held { holdFirstPush(f, firstStatus) };
        f.writeNoteFile(QStringLiteral("n"), QStringLiteral("first"));
        const qint64 note = queuedNote(f, QStringLiteral("n"));
        const QString uuid = f.article(note).syncId.value();
        auto running = flushPendingSyncs(*f.container);
        // Once the stub has the push, the old text has been read. Writing the new text sooner
        // could put it into the first push and leave nothing to check.
        ASSERT_TRUE(waitUntil([&f] { return f.pushes().size() == 1; }));

        // The editor's save while the push waits: the file, the queue, and a flush that joins.
        f.writeNoteFile(QStringLiteral("n"), QStringLiteral("second"));
        await(enqueueArticleChange(*f.container, note, kUpdate, test::learnerGuardOf(*f.container)));
        // Asked for while the first push is still held, so that it has to cover the change queued
        // just above.
        auto following = flushPendingSyncs(*f.container);
        held.held->release();
        await(std::move(running));
        await(std::move(following));

        const std::vector<StubRequest> pushes = f.pushes();
        // The end of the first push must not settle the newer change. Marking the row sent after a
        // 200 would lose the second text. Booking a retry after a 500 would put the row off to a
        // later time, and since the clock stands still, the following flush would not find it due.
        EXPECT_EQ(pushes.size(), 2u);
        EXPECT_EQ(pushedText(pushes.front()), "first");
        EXPECT_EQ(pushedText(pushes.back()), "second");
        const SyncQueueData row = f.task(QStringLiteral("article"), uuid);
        EXPECT_EQ(row.syncStatus, QStringLiteral("success"));
        // Zero in the failing round as well: the failure belonged to the old change and is not
        // counted against the new one.
        EXPECT_EQ(row.retryCount, 0);
        EXPECT_EQ(row.opType, kUpdate);
        EXPECT_TRUE(await(SyncQueueStore(f.db, f.clock).dueTasks(userIdOf(*signedInSession().user))).empty());
    }
}

TEST(SyncQueue, AncestorsAreQueuedOutermostFirstAndACycleEndsTheWalk)
{
    SyncFixture f;
    f.acceptFolders();
    const qint64 top = f.addFolder(QStringLiteral("Top"));
    const qint64 middle = f.addFolder(QStringLiteral("Middle"), top);
    const qint64 leaf = f.addFolder(QStringLiteral("Leaf"), middle);
    // A parent link that loops back: Top's parent is Leaf.
    await(f.db->update(FoldersCompanion { .parentId = std::optional<qint64>(leaf) }, FoldersTable::id == top));
    // The walk goes from Leaf to Middle to Top, whose parent is Leaf again. That folder was
    // already visited, so the walk ends there instead of going round forever.
    await(ensureAncestorFoldersBound(*f.container, leaf, test::learnerGuardOf(*f.container)));
    f.settle();
    const std::vector<StubRequest> creates = f.stub.requestsTo("/api/folders");
    // Each folder is created once despite the loop. The order is the reverse of the walk, so Top
    // and Middle already exist at the service when the folder inside them is created.
    ASSERT_EQ(creates.size(), 3u);
    EXPECT_EQ(creates[0].json()["name"], "Top");
    EXPECT_EQ(creates[1].json()["name"], "Middle");
    EXPECT_EQ(creates[2].json()["name"], "Leaf");
    EXPECT_EQ(f.tasks().size(), 3u);
}

} // namespace
