// The pushes of the editor's note after its saves (seen at the loopback service), a note's text that
// comes from the service, and the unlock registry's passwords across a change of session.
#include "sync/sync_fixture.h"

#include "editor/note_editor_session_fixture.h"

#include "core/async/completion.h"
#include "core/providers/clock_provider.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/notes/presentation/library/note_lock_work.h"
#include "support/app_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

using namespace kestrine;
using namespace kestrine::test;
using namespace std::chrono_literals;

namespace {

// A session controller whose every build takes the next snapshot of a shared list.
class NoteSwitchingSession final : public SessionController {
public:
    explicit NoteSwitchingSession(std::shared_ptr<std::deque<SessionSnapshot>> snapshots)
        : _snapshots(std::move(snapshots))
    {
    }
    QCoro::Task<SessionSnapshot> build() override
    {
        SessionSnapshot next = _snapshots->front();
        // The last snapshot is never popped: with two in the list, the first build returns the
        // first and each later build returns the second. The list must start with at least one, as
        // front() on an empty deque is undefined.
        if (_snapshots->size() > 1) {
            _snapshots->pop_front();
        }
        co_return next;
    }

private:
    // Shared with the override, which hands the same list to each controller it makes, so the
    // place reached in it outlives a single controller.
    std::shared_ptr<std::deque<SessionSnapshot>> _snapshots;
};

TEST(NoteUnlockRegistryTest, PasswordsGoWhenTheSessionChanges)
{
    NotesFixture fixture;
    auto snapshots = std::make_shared<std::deque<SessionSnapshot>>(
        std::deque<SessionSnapshot> { signedInSession(), SessionSnapshot::local() });
    fixture.container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride> {
        sessionControllerProvider.overrideWith(
            [snapshots] { return std::make_unique<NoteSwitchingSession>(snapshots); }),
        clockProvider.overrideWithValue(fixture.clock),
    });
    // Awaited so that the signed-in snapshot is used up first; the invalidation below then builds
    // the local one.
    await(fixture.container->future(sessionControllerProvider));
    const auto registry = fixture.container->read(noteUnlockRegistryProvider);
    // The clock is not moved after this, so it is the change of session, not the password's time
    // limit, that must empty the registry.
    registry->remember(QStringLiteral("n"), QStringLiteral("pw"), QByteArray("salt"));
    fixture.container->invalidate(sessionControllerProvider);
    await(fixture.container->future(sessionControllerProvider));
    EXPECT_TRUE(waitUntil([&] { return registry->size() == 0; }));
}

class NoteEditorPushTest : public ::testing::Test {
protected:
    SyncFixture fixture;
};

TEST_F(NoteEditorPushTest, MissingFileComesFromTheServiceAfterAFailedLoadAndARetry)
{
    // No file is written for this note, so the load has to ask the service, and the 500 makes that
    // first try fail.
    fixture.stub.onJson("GET", "/api/library/remote", Json { { "message", "down" } }, 500);
    NoteEditorSession session(fixture.container.get());
    session.open(QStringLiteral("remote"), 3, test::learnerKeyOf(*fixture.container));
    sessionLoaded(session);
    ASSERT_TRUE(session.loadError().has_value());
    fixture.reply("GET", "/library/remote",
        Json { { "id", "remote" }, { "name", "Remote" }, { "content", "# R\nfrom the service" } });
    session.reload();
    // A failed load also ends with isLoading() false, so the wait asks for the error to be gone as
    // well.
    ASSERT_TRUE(waitUntil([&session] { return !session.isLoading() && !session.loadError(); }, 20000));
    EXPECT_EQ(session.content(), QStringLiteral("# R\nfrom the service"));
    EXPECT_EQ(sessionFileText(fixture, QStringLiteral("remote")), QStringLiteral("# R\nfrom the service"));
    const std::vector<Article> rows = await(fixture.db->select<ArticlesTable>());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().sourceType, QStringLiteral("LIBRARY_NOTE"));
    EXPECT_EQ(rows.front().title, QStringLiteral("Remote"));
    EXPECT_EQ(rows.front().syncStatus, QStringLiteral("synced"));
    // The folder was given only to open(); reload() takes no arguments, so the 3 has to outlast
    // the failed load.
    EXPECT_EQ(rows.front().folderId, 3);
}

// A note left while its save waited, then locked from the library (the lock takes the text left
// with in): opening it again does not wait for the push that follows, nor does a close.
TEST_F(NoteEditorPushTest, ANoteLeftAndLockedOpensAgainWhileItsPushIsHeld)
{
    fixture.acceptFolders();
    fixture.acceptPushes(41);
    // Keeps the push unanswered until the release near the end, so the checks between run with it
    // in flight.
    const std::shared_ptr<StubHold> held = fixture.stub.hold("POST", "/api/api/article/sync-push");
    const std::shared_ptr<NoteWriteGate> gate = fixture.container->read(noteWriteGateProvider);
    NoteEditorSession session(fixture.container.get());
    KeyedAsyncLock::Guard lane = sessionLeaveWhileTheFirstSaveWaits(
        fixture, session, QStringLiteral("# A\nx\n"), QStringLiteral("# A\nx1\n"), QStringLiteral("# A\nx1\nx2\n"));
    sessionLoaded(session);
    QCoro::Task<> locking = lockNoteWithPassword(
        fixture.container.get(), test::learnerGuardOf(*fixture.container), QStringLiteral("a"), QStringLiteral("pw"));
    // The two are the first save and the lock. The save made on leaving is not counted, as it
    // still waits behind the first save.
    ASSERT_TRUE(sessionLaneWaiters(fixture, QStringLiteral("a"), 2));
    lane.release();
    await(std::move(locking));
    ASSERT_TRUE(waitUntil([&] { return !fixture.pushes().empty(); })) << "the service holds the push";
    session.open(QStringLiteral("a"), std::nullopt, test::learnerKeyOf(*fixture.container));
    EXPECT_TRUE(waitUntil([&] { return !session.isLoading(); }));
    EXPECT_TRUE(session.isLocked());
    bool settled = false;
    // Connected rather than awaited: if the gate did wait for the held push, the flag would stay
    // false and the check below would fail.
    QCoro::connect(gate->allHandedOverSettled(), &session, [&settled] { settled = true; });
    EXPECT_TRUE(waitUntil([&] { return settled; })) << "a close would not wait for the push either";
    held->release();
    fixture.settle();
}

// Counted from the first edit, the saves fall at 800 and 1600 ms, so the push is due at 6600.
// Nothing may be sent at 6599, although five seconds after the first save (5800) have passed by
// then: the second save moves the push.
TEST_F(NoteEditorPushTest, PushesFiveSecondsAfterTheLastSave)
{
    fixture.acceptFolders();
    fixture.acceptPushes(41);
    fixture.writeNoteFile(QStringLiteral("p"), QStringLiteral("# P\nbody"));
    NoteEditorSession session(fixture.container.get());
    session.open(QStringLiteral("p"), std::nullopt, test::learnerKeyOf(*fixture.container));
    sessionLoaded(session);
    ASSERT_TRUE(session.edit(QStringLiteral("# P\nbody 1")));
    fixture.clock->advance(800ms);
    ASSERT_TRUE(waitUntil([&] { return session.isPushPending(); }));
    ASSERT_TRUE(session.edit(QStringLiteral("# P\nbody 2")));
    fixture.clock->advance(800ms);
    ASSERT_TRUE(
        waitUntil([&] { return sessionFileText(fixture, QStringLiteral("p")) == QStringLiteral("# P\nbody 2"); }));
    // The file's text can be seen before the code after the write has run; the spin lets it start
    // the five seconds before the clock moves on.
    sessionSpin();
    fixture.clock->advance(4999ms);
    sessionSpin();
    EXPECT_TRUE(fixture.pushes().empty());
    fixture.clock->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return fixture.pushes().size() == 1; }, 20000));
    fixture.settle();
    const std::vector<StubPart> parts = fixture.pushes().front().parts;
    const bool carriesText = std::any_of(parts.begin(), parts.end(),
        [](const StubPart& part) { return part.content.find("body 2") != std::string::npos; });
    EXPECT_TRUE(carriesText);
    EXPECT_EQ(fixture.pushes().size(), 1u);
}

} // namespace
