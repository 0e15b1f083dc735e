// The small pieces of the notes state: the signed-in rule and what notes work takes from the
// learner's guard, the note-open request and the keyed lock that serialises merges.
#include "notes/notes_fixture.h"

#include "core/session/account_guard.h"
#include "features/auth/auth_providers.h"
#include "features/vocabulary/vocabulary_providers.h"
#include "support/app_harness.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// One value says who uses the application. The guard and the session snapshot agree on who is
// signed in: a session without a user is not, while the notes library still works with the service
// for it (with the device's token), as for an account. Each stored owner follows from the value.
TEST(NotesSignedIn, TheGuardAndTheSnapshotAgreeAndEachStoredOwnerFollows)
{
    struct Case {
        const char* name;
        std::optional<SessionSnapshot> session;
        bool usesService;
        std::optional<qint64> account;
        qint64 ownerId;
        std::optional<QString> userIdColumn;
        qint64 materialsUserId;
    };
    const std::optional<QString> none;
    const Case cases[] = {
        { "loading", std::nullopt, false, std::nullopt, -1, none, 0 },
        { "session without a user", SessionSnapshot::empty(), true, std::nullopt, -1, none, 0 },
        { "local learner", SessionSnapshot::local(), false, std::nullopt, -1, QStringLiteral("-1"), -1 },
        { "member", signedInSession(), true, 7, 7, QStringLiteral("7"), 7 },
        // While a new session loads, the one before still counts.
        { "member, loading again", signedInSession(), true, 7, 7, QStringLiteral("7"), 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotesFixture f(c.session);
        if (QByteArray(c.name) == "member, loading again") {
            f.container->notifier(sessionControllerProvider)
                .setState(AsyncValue<SessionSnapshot>::data(signedInSession()).asLoading());
        }
        const std::optional<SessionSnapshot> snapshot = f.container->read(sessionControllerProvider).valueOrNull();
        const AccountGuard learner = test::learnerGuardOf(*f.container);
        EXPECT_EQ(learner.isSignedIn(), snapshot && snapshot->isSignedIn());
        EXPECT_EQ(learner.usesService(), c.usesService);
        EXPECT_EQ(test::sessionGuardOf(*f.container).has_value(), c.usesService);
        EXPECT_EQ(learner.account(), c.account);
        EXPECT_EQ(learner.ownerId(), c.ownerId);
        EXPECT_EQ(learner.userIdColumn(), c.userIdColumn);
        EXPECT_EQ(learner.materialsUserId(), c.materialsUserId);
        // Back from the integer owners: the account, and the local learner for every owner of no
        // account (the device's own, and nobody's).
        EXPECT_EQ(Learner::ofOwnerId(learner.ownerId()).account(), c.account);
        EXPECT_EQ(Learner::ofOwnerId(learner.materialsUserId()).account(), c.account);
        const auto none = Learner::noAccountOwnerIds();
        EXPECT_EQ(std::count(none.begin(), none.end(), learner.materialsUserId()), c.account ? 0 : 1);
        EXPECT_EQ(std::count(none.begin(), none.end(), learner.ownerId()), c.account ? 0 : 1);
    }
}

// What notes work takes from the learner's guard for a note's row: whether it may go on with the
// row, and the account a change of the row is queued for.
TEST(NotesSignedIn, TheLearnersGuardBindsWorkToItsNotes)
{
    struct Case {
        const char* name;
        std::optional<SessionSnapshot> session;
        std::optional<QString> rowUserId;
        std::optional<qint64> changeGoesTo;
        bool goesOn;
    };
    const std::optional<QString> none;
    const std::vector<Case> cases {
        { "member, own note", signedInSession(), QStringLiteral("7"), 7, true },
        { "member, note of nobody", signedInSession(), none, 7, true },
        { "member, local learner's note", signedInSession(), QStringLiteral("-1"), 7, true },
        { "member, another account's note", signedInSession(), QStringLiteral("8"), 8, false },
        { "local learner, note of nobody", SessionSnapshot::local(), none, std::nullopt, true },
        { "local learner, an account's note", SessionSnapshot::local(), QStringLiteral("7"), 7, false },
        { "session without a user", SessionSnapshot::empty(), none, qint64(-1), true },
        { "session without a user, an account's note", SessionSnapshot::empty(), QStringLiteral("7"), 7, false },
        { "session still loading", std::nullopt, none, std::nullopt, true },
        { "a user id that is no number", signedInSession(), QStringLiteral("x"), 7, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotesFixture f(c.session);
        const AccountGuard learner = test::learnerGuardOf(*f.container);
        const std::optional<AccountGuard> change = learner.ofChange(c.rowUserId);
        EXPECT_EQ(change ? std::optional<qint64>(change->ownerId()) : std::nullopt, c.changeGoesTo);
        EXPECT_EQ(learner.forRow(c.rowUserId).has_value(), c.goesOn);
        EXPECT_EQ(learner.mayChange(c.rowUserId), c.goesOn);
        const std::optional<AccountGuard> other = learner.ofChange(QStringLiteral("8"));
        ASSERT_TRUE(other);
        EXPECT_FALSE(other->forRow(QStringLiteral("8")).has_value())
            << "an account that does not hold the session goes on with nothing";
    }
}

TEST(NoteOpenRequests, TheLastRequestWinsAndEachIsHeard)
{
    NotesFixture f;
    int heard = 0;
    auto subscription = f.container->listen(noteOpenRequestProvider, [&](const auto&, const auto&) { ++heard; });
    EXPECT_FALSE(f.container->read(noteOpenRequestProvider));
    auto& notifier = f.container->notifier(noteOpenRequestProvider);
    notifier.request(3, QStringLiteral(" word "));
    notifier.request(4, QStringLiteral("other"));
    notifier.request(4, QStringLiteral("other"));
    EXPECT_EQ(heard, 3);
    const auto pending = f.container->read(noteOpenRequestProvider);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->articleId, 4);
    EXPECT_EQ(pending->word, QStringLiteral("other"));
    notifier.consume();
    EXPECT_FALSE(f.container->read(noteOpenRequestProvider));
}

TEST(KeyedAsyncLockTest, WaitersOfOneKeyRunInTurnOthersRunAtOnce)
{
    KeyedAsyncLock lock;
    auto first = await(lock.acquire(QStringLiteral("a")));
    auto other = await(lock.acquire(QStringLiteral("b")));
    QStringList order;
    const auto waiter = [&](QString name) -> QCoro::Task<> {
        auto guard = co_await lock.acquire(QStringLiteral("a"));
        order << name;
    };
    auto second = waiter(QStringLiteral("second"));
    auto third = waiter(QStringLiteral("third"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(order.isEmpty());
    first.release();
    await(std::move(second));
    await(std::move(third));
    EXPECT_EQ(order, (QStringList { "second", "third" }));
    EXPECT_FALSE(lock.isHeld(QStringLiteral("a")));
    EXPECT_TRUE(lock.isHeld(QStringLiteral("b")));
}

} // namespace
