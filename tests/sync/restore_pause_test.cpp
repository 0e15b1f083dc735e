#include "sync/sync_fixture.h"

#include "core/storage/restore_pause.h"

#include <gtest/gtest.h>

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
    await(enqueueArticleChange(*f.container, note, QStringLiteral("add")));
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

} // namespace
