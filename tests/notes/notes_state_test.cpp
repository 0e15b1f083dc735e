// The small pieces of the notes state: the signed-in rule, the note-open request and the keyed lock
// that serialises merges.
#include "notes/notes_fixture.h"

#include "support/app_harness.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

TEST(NotesSignedIn, FollowsTheNotesRule)
{
    UserSession local = UserSession::localLearner();
    EXPECT_FALSE(isNotesSignedIn(AsyncValue<SessionSnapshot>::loading()));
    EXPECT_FALSE(isNotesSignedIn(AsyncValue<SessionSnapshot>::data(SessionSnapshot::of(local))));
    EXPECT_TRUE(isNotesSignedIn(AsyncValue<SessionSnapshot>::data(SessionSnapshot::empty())));
    EXPECT_TRUE(isNotesSignedIn(AsyncValue<SessionSnapshot>::data(signedInSession())));
    // While a new session loads, the one before still counts.
    EXPECT_TRUE(isNotesSignedIn(AsyncValue<SessionSnapshot>::data(signedInSession()).asLoading()));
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
