// A flush whose process dies in the middle of a push: the queue lives in the database file, so
// every task is still there afterwards, pending or done, and the next flush finishes the work.
#include "sync/sync_fixture.h"

#include "core/network/network_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/storage/app_paths.h"
#include "core/storage/platform_folders.h"
#include "core/storage/storage_providers.h"
#include "features/sync/data/sync_queue_store.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// The parent hands the child its storage folders and service address through these variables. The
// first one doubles as the switch: without it the child test skips itself.
const char* const kKillDocuments = "KESTRINE_SYNC_KILL_DOCUMENTS";
const char* const kKillSupport = "KESTRINE_SYNC_KILL_SUPPORT";
const char* const kKillTemporary = "KESTRINE_SYNC_KILL_TEMPORARY";
const char* const kKillApi = "KESTRINE_SYNC_KILL_API";

// Answers pushes, except that the second one waits until released (the child dies meanwhile).
struct KillStubGate {
    // Guards both fields below, which the stub's handler and the test body reach from different
    // threads.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int pushes = 0;
};

QString killDatabasePath(const QString& documents)
{
    // Parent and child have to open the same database file, so both build its path here.
    return documents + QStringLiteral("/kestrine/db/vellumix.sqlite");
}

// Run in a child process by the test below: flushes the queue of the given storage root.
TEST(SyncKillChild, Flush)
{
    if (qEnvironmentVariableIsEmpty(kKillDocuments)) {
        GTEST_SKIP() << "run by SyncKill only";
    }
    const QString documents = qEnvironmentVariable(kKillDocuments);
    const std::shared_ptr<PlatformFolders> folders = std::make_shared<FixedPlatformFolders>(
        documents, qEnvironmentVariable(kKillSupport), qEnvironmentVariable(kKillTemporary));
    auto db = std::make_shared<AppDatabase>(killDatabasePath(documents));
    const ServiceSession service(qEnvironmentVariable(kKillApi),
        qEnvironmentVariable(kKillTemporary) + QStringLiteral("/child-preferences.ini"), signedInSession());
    std::vector<ProviderOverride> overrides = service.overrides();
    overrides.insert(overrides.end(),
        { platformFoldersProvider.overrideWithValue(folders), appDatabaseProvider.overrideWithValue(db),
            fixedSession(signedInSession()) });
    ProviderContainer container(std::move(overrides));
    // This call is not expected to return: the parent kills the process while the second push
    // waits for its answer. Coming back from it is therefore a failure.
    await(flushPendingSyncs(container));
    ADD_FAILURE() << "the flush should have been killed in the middle of a push";
}

TEST(SyncKill, AFlushKilledInAPushLosesNoTask)
{
    TemporaryStorage storage;
    ServiceStub stub;
    // Both runs push as the signed-in member, with the member's token only.
    ServiceSession::admitOnly(stub, signedInSession());
    auto gate = std::make_shared<KillStubGate>();
    stub.on("POST", "/api/api/article/sync-push", [gate](const StubRequest& request) {
        std::unique_lock lock(gate->mutex);
        // The count rises under the lock, so exactly one request sees 2: the second push of the
        // child. The resumed flush later makes pushes 3 and 4, which are answered at once.
        // wait_for gives up the mutex while it waits, and its limit of 60 seconds keeps a broken
        // test from hanging forever.
        if (++gate->pushes == 2) {
            gate->changed.wait_for(lock, std::chrono::seconds(60), [&gate] { return gate->released; });
        }
        const Json meta = SyncFixture::metaOf(request);
        return StubResponse::json(envelopeOf(Json { { "syncId", meta.value("syncId", "") }, { "version", 1 } }));
    });

    const QString dbPath = killDatabasePath(storage.documents());
    auto clock = std::make_shared<FakeClock>();
    {
        // The queue is filled and its database closed before the child starts, so the child finds
        // the three tasks in the file alone.
        auto db = std::make_shared<AppDatabase>(dbPath);
        const SyncQueueStore queue(db, clock);
        for (int i = 0; i < 3; ++i) {
            const qint64 row = await(db->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("URL") },
                { .title = std::optional<QString>(QStringLiteral("n%1").arg(i)) })));
            await(queue.enqueueArticle(row, QStringLiteral("add"), userIdOf(*signedInSession().user)));
        }
        await(db->close());
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kKillDocuments), storage.documents());
    environment.insert(QString::fromLatin1(kKillSupport), storage.support());
    environment.insert(QString::fromLatin1(kKillTemporary), storage.temporary());
    environment.insert(QString::fromLatin1(kKillApi), stub.origin() + QStringLiteral("/api"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child is this same test executable, with a filter that runs only the flush test above.
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=SyncKillChild.Flush") });
    ASSERT_TRUE(child.waitForStarted(10000));
    // The first push was answered (and booked); the second one hangs at the service.
    ASSERT_TRUE(stub.waitForRequests(2, 60000));
    // Waiting for two requests comes first, because an earlier kill could leave no task booked as
    // sent and the checks on the first row would not hold.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    // A crash exit shows that the kill ended the child, not a flush that returned by itself.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    {
        // Setting the flag under the mutex means the waiting handler cannot miss it between
        // testing its condition and going to sleep. The handler then ends now instead of after its
        // full wait.
        std::lock_guard lock(gate->mutex);
        gate->released = true;
    }
    gate->changed.notify_all();

    auto db = std::make_shared<AppDatabase>(dbPath);
    const std::vector<SyncQueueData> left
        = await(db->select<SyncQueueTable>({ .orderBy = { SyncQueueTable::id.asc() } }));
    // Stops the test on a wrong count, since the rows are indexed below.
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0].syncStatus, QStringLiteral("success"));
    for (size_t i = 1; i < left.size(); ++i) {
        EXPECT_EQ(left[i].syncStatus, QStringLiteral("pending")) << i;
        // The push cut off by the kill got no answer, so it counts as neither sent nor failed: its
        // row looks just like the third one, which was never tried.
        EXPECT_EQ(left[i].retryCount, 0) << i;
    }

    {
        // The second run works on the reopened file with the fake clock that stamped the tasks.
        // Its container goes out of scope before the database is closed at the end.
        const ServiceSession service(
            stub.origin() + QStringLiteral("/api"), storage.path(QStringLiteral("preferences.ini")), signedInSession());
        std::vector<ProviderOverride> overrides = service.overrides();
        overrides.insert(overrides.end(),
            { appDatabaseProvider.overrideWithValue(db), clockProvider.overrideWithValue(clock),
                fixedSession(signedInSession()) });
        ProviderContainer container(std::move(overrides));
        const SyncFlushResult finished = await(flushPendingSyncs(container));
        EXPECT_TRUE(finished.allDone());
        // Three tasks less the one booked before the kill. A 3 here would mean that the finished
        // task was sent again.
        EXPECT_EQ(finished.done, 2);
    }
    for (const SyncQueueData& row : await(db->select<SyncQueueTable>())) {
        EXPECT_EQ(row.syncStatus, QStringLiteral("success"));
    }
    await(db->close());
}

} // namespace
