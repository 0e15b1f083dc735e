// The small pieces of the notes state: the signed-in rule and what notes work takes from the
// learner's guard, the note-open request and the keyed lock that serialises merges.
#include "notes/notes_fixture.h"

#include "core/session/account_guard.h"
#include "features/auth/auth_providers.h"
#include "support/app_harness.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

TEST(NotesSignedIn, FollowsTheNotesRule)
{
    UserSession local = UserSession::localLearner();
    EXPECT_FALSE(signedInAccount(AsyncValue<SessionSnapshot>::loading()));
    EXPECT_FALSE(signedInAccount(AsyncValue<SessionSnapshot>::data(SessionSnapshot::of(local))));
    EXPECT_TRUE(signedInAccount(AsyncValue<SessionSnapshot>::data(SessionSnapshot::empty())));
    EXPECT_TRUE(signedInAccount(AsyncValue<SessionSnapshot>::data(signedInSession())));
    // While a new session loads, the one before still counts.
    EXPECT_TRUE(signedInAccount(AsyncValue<SessionSnapshot>::data(signedInSession()).asLoading()));
}

// What notes work takes from the learner's guard: the user id of the rows it makes, the account its
// changes go with, and whether it may go on for a note's row.
TEST(NotesSignedIn, TheLearnersGuardNamesRowsAndBindsWorkToItsNotes)
{
    struct Case {
        const char* name;
        std::optional<SessionSnapshot> session;
        std::optional<QString> rowUserId;
        std::optional<QString> madeRowsName;
        std::optional<qint64> changesGoWith;
        bool goesOn;
    };
    const std::optional<QString> none;
    const std::vector<Case> cases {
        { "member, own note", signedInSession(), QStringLiteral("7"), QStringLiteral("7"), 7, true },
        { "member, note of nobody", signedInSession(), none, QStringLiteral("7"), 7, true },
        { "member, local learner's note", signedInSession(), QStringLiteral("-1"), QStringLiteral("7"), 7, true },
        { "member, another account's note", signedInSession(), QStringLiteral("8"), QStringLiteral("7"), 7, false },
        { "local learner, note of nobody", SessionSnapshot::local(), none, QStringLiteral("-1"), std::nullopt, true },
        { "local learner, an account's note", SessionSnapshot::local(), QStringLiteral("7"), QStringLiteral("-1"),
            std::nullopt, false },
        { "session without a user", SessionSnapshot::empty(), none, none, qint64(-1), true },
        { "session still loading", std::nullopt, none, none, std::nullopt, true },
    };
    for (const Case& c : cases) {
        NotesFixture f(c.session);
        const AccountGuard learner = AccountGuard::ofLearner(*f.container);
        EXPECT_EQ(noteRowUserId(*f.container, learner), c.madeRowsName) << c.name;
        EXPECT_EQ(noteTypedFor(learner), c.changesGoWith) << c.name;
        EXPECT_EQ(noteWorkGuard(learner, c.rowUserId).has_value(), c.goesOn) << c.name;
        EXPECT_FALSE(noteWorkGuard(AccountGuard(*f.container, 8), QStringLiteral("8")).has_value())
            << c.name << ": an account that does not hold the session goes on with nothing";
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
