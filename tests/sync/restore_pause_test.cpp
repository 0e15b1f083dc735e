#include "sync/sync_center_fixture.h"
#include "sync/sync_fixture.h"

#include "core/storage/restore_pause.h"
#include "features/notes/presentation/library/note_lock_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace kestrine;
using namespace kestrine::test;

namespace {

QCoro::Task<> restorePauseTestEnter(std::shared_ptr<RestorePause> pause, std::shared_ptr<bool> entered)
{
    auto entering = pause->enter();
    const RestorePause::Pass pass = co_await std::move(entering);
    *entered = true;
}

QCoro::Task<> restorePauseTestHold(
    std::shared_ptr<RestorePause> pause, std::shared_ptr<std::optional<RestorePause::Pass>> held)
{
    auto holding = pause->hold();
    held->emplace(co_await std::move(holding));
}

TEST(RestorePauseTest, ARestoreWaitsForWritersAndWritersWaitForTheRestore)
{
    auto pause = std::make_shared<RestorePause>();
    auto writer = std::make_shared<std::optional<RestorePause::Pass>>(await(pause->enter()));
    EXPECT_EQ(pause->activeWriters(), 1);

    auto held = std::make_shared<std::optional<RestorePause::Pass>>();
    auto holding = restorePauseTestHold(pause, held);
    QCoreApplication::processEvents();
    EXPECT_FALSE(held->has_value());
    // A writer that comes while the restore waits lets the restore go first.
    auto entered = std::make_shared<bool>(false);
    auto entering = restorePauseTestEnter(pause, entered);
    writer->reset();
    EXPECT_TRUE(waitUntil([&held] { return held->has_value(); }));
    EXPECT_TRUE(pause->isHeld());
    QCoreApplication::processEvents();
    EXPECT_FALSE(*entered);
    held->reset();
    EXPECT_TRUE(waitUntil([&entered] { return *entered; }));
    EXPECT_FALSE(pause->isHeld());
    EXPECT_EQ(pause->activeWriters(), 0);
}

TEST(RestorePauseTest, SyncWaitsWhileARestoreHoldsThePause)
{
    SyncFixture f;
    f.acceptPushes();
    const qint64 note = f.addNote(QStringLiteral("n"), std::nullopt);
    await(enqueueArticleChange(*f.container, note, QStringLiteral("add"), test::learnerGuardOf(*f.container)));
    const std::shared_ptr<RestorePause> pause = f.container->read(restorePauseProvider);
    auto restore = std::make_shared<std::optional<RestorePause::Pass>>(await(pause->hold()));
    auto flushing = flushPendingSyncs(*f.container);
    auto pulling = syncRemoteToLocal(*f.container);
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(f.stub.requests().empty());
    restore->reset();
    EXPECT_EQ(await(std::move(flushing)).done, 1);
    EXPECT_TRUE(await(std::move(pulling)).ran);
}

// Debug builds stop a writer that breaks the order (the pause first, then the lane) where it breaks
// it, instead of letting it hang once a restore comes.
TEST(RestorePauseDeathTest, DebugBuildsStopALaneTakenBeforeThePause)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto pause = std::make_shared<RestorePause>();
    const auto gate = std::make_shared<NoteWriteGate>(pause);
    EXPECT_DEBUG_DEATH(await(gate->acquire(QStringLiteral("n"), RestorePause::Pass())),
        "lane taken without a pass of the restore pause");
    EXPECT_DEBUG_DEATH(await(gate->writeFromOutside(QStringLiteral("n"),
                           [pause]() -> QCoro::Task<> {
                               auto entering = pause->enter();
                               co_await std::move(entering);
                           })),
        "entered while holding a note's lane");
}

// Runs a step to its end, whatever it ends with, and notes that it ended.
template <class T> QCoro::Task<> restorePauseTestRun(QCoro::Task<T> step, std::shared_ptr<bool> ended)
{
    try {
        co_await std::move(step);
    } catch (...) {
        // A step may fail (a lock of a note without text); it only has to end.
    }
    *ended = true;
}

// "立即同步" pulls a note whose text is on its way; the learner starts a restore and locks that note;
// the text arrives. In whatever order these come, every one of them ends: a writer that held the
// note's lane while it waited for the pause would wait on the pull, the pull on it, and the restore
// on the pull.
TEST(RestorePauseTest, APullARestoreAndALockOfTheSameNoteEndInEveryOrder)
{
    enum Step { pull, restore, lock, text };
    const std::array<const char*, 4> names { "pull", "restore", "lock", "text" };
    std::array<int, 4> order { pull, restore, lock, text };
    do {
        SyncCenterFixture f;
        f.write(QStringLiteral("notes/other.md"), "kept");
        const std::shared_ptr<SyncCenter> centre = f.centre();
        const QString archive = await(centre->writeBackup(std::nullopt));
        const auto envelope = [](const Json& data) { return Json { { "code", 200 }, { "data", data } }; };
        f.stub.onJson("GET", "/api/folders", envelope(Json::array({ { { "id", 50 }, { "name", "F" } } })));
        f.stub.onJson(
            "GET", "/api/library", envelope(Json::array({ { { "id", "n" }, { "syncId", "k1" }, { "name", "K1" } } })));
        f.stub.onJson("GET", "/api/user-book-read-record/list", envelope(Json::array()));
        const std::string textPath = "/api/api/article/k1/content.md";
        f.stub.on("GET", textPath, [](const StubRequest&) { return StubResponse::text("# K1\nfrom the service"); });
        const std::shared_ptr<StubHold> held = f.stub.hold("GET", textPath);
        const std::shared_ptr<RestorePause> pause = f.container->read(restorePauseProvider);

        std::array<std::shared_ptr<bool>, 3> ended;
        const auto restoreWaits = [&ended] { return ended[restore] && !*ended[restore]; };
        std::vector<QCoro::Task<>> running;
        std::string arrival;
        for (const int step : order) {
            arrival += std::string(arrival.empty() ? "" : ", ") + names[size_t(step)];
            if (step == text) {
                held->release();
                continue;
            }
            const std::shared_ptr<bool> end = ended[size_t(step)] = std::make_shared<bool>(false);
            // Each step is let go on until it ended or waits where its order puts it.
            if (step == pull) {
                running.push_back(restorePauseTestRun(syncRemoteToLocal(*f.container), end));
                ASSERT_TRUE(waitUntil([&] { return *end || held->waiting() > 0 || restoreWaits(); }));
            } else if (step == restore) {
                running.push_back(restorePauseTestRun(centre->restoreBackup(archive), end));
                ASSERT_TRUE(waitUntil([&] { return *end || pause->activeWriters() > 0; }));
            } else {
                running.push_back(
                    restorePauseTestRun(lockNoteWithPassword(f.container.get(), test::learnerGuardOf(*f.container),
                                            QStringLiteral("k1"), QStringLiteral("pw")),
                        end));
                ASSERT_TRUE(waitUntil([&] { return *end || restoreWaits(); }));
            }
        }
        // Generous: only a deadlock runs into it.
        ASSERT_TRUE(waitUntil(
            [&ended] { return std::all_of(ended.begin(), ended.end(), [](const auto& end) { return *end; }); }, 60000))
            << "arrival: " << arrival << "; ended: pull " << *ended[pull] << ", restore " << *ended[restore]
            << ", lock " << *ended[lock];
        EXPECT_FALSE(pause->isHeld());
        EXPECT_TRUE(waitUntil([&pause] { return pause->activeWriters() == 0; }));
    } while (std::next_permutation(order.begin(), order.end()));
}

} // namespace
