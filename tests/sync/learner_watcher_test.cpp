// The one way screens follow the learner, on the real session: a call once the change has settled,
// once per real change of account, with the new learner's guard, and none for a reload of the same
// account's user or after the screen has gone.
#include "sync/account_sync_fixture.h"

#include "core/session/learner_watcher.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

class LearnerWatcherTest : public AccountSyncTest {
protected:
    // Starts watching; every call is kept with the guard's account, whether it is signed in, and
    // whether the providers already follow it.
    void watch()
    {
        context = std::make_unique<QObject>();
        watcher = LearnerWatcher(*container, context.get(), [this] {
            const AccountGuard& learner = watcher.key().guard();
            const AccountGuard now = container->read(learnerGuardProvider);
            calls.push_back(
                { learner.ownerId(), learner.isSignedIn(), now.ownerId() == learner.ownerId() && learner.holds() });
        });
    }
    struct Call {
        qint64 account;
        bool signedIn;
        // The guard given is the learner's of the moment.
        bool settled;
        bool operator==(const Call&) const = default;
    };
    // Lets the event loop run until nothing is queued any more.
    void drain()
    {
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
        }
    }

    std::unique_ptr<QObject> context;
    LearnerWatcher watcher;
    std::vector<Call> calls;
};

TEST_F(LearnerWatcherTest, OneCallPerChangeOfAccountWithTheNewGuard)
{
    watch();
    signIn(kAnna);
    ASSERT_TRUE(waitUntil([this] { return calls.size() == 1; }));
    EXPECT_EQ(calls.back(), (Call { kAnna.id, true, true }));

    // Her user reloaded: the same account, no call.
    stub.onJson("GET", "/api/auth/me",
        envelopeOf(Json { { "userId", kAnna.id }, { "username", kAnna.email }, { "nickname", "Anna again" },
            { "onboardingComplete", true } }));
    await(container->notifier(sessionControllerProvider).fetchMe());
    // Nor when the guard is made again for her (as a restored database makes every provider anew).
    container->invalidate(learnerGuardProvider);
    (void)container->read(learnerGuardProvider);
    container->invalidate(learnerGuardProvider);
    drain();
    EXPECT_EQ(calls.size(), 1u);

    // Her session ends: told once the change has settled, not from inside it.
    container->read(sessionExpiredProvider)->raise();
    EXPECT_EQ(calls.size(), 1u) << "told while the session was changing";
    ASSERT_TRUE(waitUntil([this] { return calls.size() == 2; }));
    EXPECT_EQ(calls.back(), (Call { Learner::local().ownerId(), false, true }));
    drain();
    EXPECT_EQ(calls.size(), 2u);

    signIn(kBen);
    ASSERT_TRUE(waitUntil([this] { return calls.size() == 3; }));
    EXPECT_EQ(calls.back(), (Call { kBen.id, true, true }));
    EXPECT_EQ(watcher.key().learner().account(), kBen.id);
}

TEST_F(LearnerWatcherTest, ChangesOfOneTurnComeAsOneCall)
{
    signIn(kAnna);
    watch();
    // Her session ends twice over before the event loop runs again.
    container->read(sessionExpiredProvider)->raise();
    container->read(sessionExpiredProvider)->raise();
    ASSERT_TRUE(waitUntil([this] { return !calls.empty(); }));
    drain();
    EXPECT_EQ(calls, std::vector<Call>({ { Learner::local().ownerId(), false, true } }));
}

TEST_F(LearnerWatcherTest, NothingIsCalledOnceTheScreenHasGone)
{
    signIn(kAnna);
    watch();
    container->read(sessionExpiredProvider)->raise();
    context.reset();
    drain();
    EXPECT_TRUE(calls.empty());

    // Nor once the watcher itself has gone.
    signIn(kBen);
    watch();
    container->read(sessionExpiredProvider)->raise();
    watcher = LearnerWatcher();
    drain();
    EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace kestrine::test
