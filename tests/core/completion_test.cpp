#include "core/async/clock.h"
#include "core/async/completion.h"
#include "core/async/with_timeout.h"

#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

QCoro::Task<> noteWhenDone(Completion<int> completion, QString name, QStringList* log)
{
    try {
        const int value = co_await completion;
        log->append(name + QLatin1Char('=') + QString::number(value));
    } catch (const std::exception& error) {
        log->append(name + QLatin1Char('!') + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> sleepThenNote(std::shared_ptr<Clock> clock, int ms, QString name, QStringList* log)
{
    co_await clock->sleep(std::chrono::milliseconds(ms));
    log->append(name);
}

QCoro::Task<int> answerAfter(std::shared_ptr<Clock> clock, int ms)
{
    co_await clock->sleep(std::chrono::milliseconds(ms));
    co_return ms;
}

} // namespace

TEST(Completion, ResumesEveryWaiterOnceWithTheFirstResult)
{
    QStringList log;
    Completion<int> completion;
    noteWhenDone(completion, QStringLiteral("a"), &log);
    noteWhenDone(completion, QStringLiteral("b"), &log);
    EXPECT_TRUE(log.isEmpty());
    completion.complete(7);
    completion.complete(8);
    completion.fail(std::make_exception_ptr(std::runtime_error("late")));
    EXPECT_EQ(log, QStringList({ "a=7", "b=7" }));
    // A latecomer goes on at once.
    noteWhenDone(completion, QStringLiteral("c"), &log);
    EXPECT_EQ(log.last(), QStringLiteral("c=7"));

    Completion<int> failing;
    noteWhenDone(failing, QStringLiteral("d"), &log);
    failing.fail(std::make_exception_ptr(std::runtime_error("broken")));
    EXPECT_EQ(log.last(), QStringLiteral("d!broken"));
}

TEST(Completion, NextEventLoopTurnWaitsForTheLoop)
{
    QObject context;
    Completion<> turn = nextEventLoopTurn(&context);
    EXPECT_FALSE(turn.isDone());
    QCoreApplication::processEvents();
    EXPECT_TRUE(turn.isDone());
}

TEST(FakeClock, FiresTimersInDueOrderAndForgetsCancelledOnes)
{
    auto clock = std::make_shared<FakeClock>();
    QStringList log;
    sleepThenNote(clock, 300, QStringLiteral("late"), &log);
    sleepThenNote(clock, 100, QStringLiteral("early"), &log);
    sleepThenNote(clock, 0, QStringLiteral("now"), &log);
    EXPECT_EQ(log, QStringList({ "now" }));

    bool fired = false;
    ClockTimer timer(clock, [&fired]() { fired = true; });
    timer.start(std::chrono::milliseconds(150));
    timer.start(std::chrono::milliseconds(250)); // a restart replaces the first due time
    EXPECT_TRUE(clock->hasTimerDueIn(std::chrono::milliseconds(250)));
    EXPECT_FALSE(clock->hasTimerDueIn(std::chrono::milliseconds(150)));
    clock->advance(std::chrono::milliseconds(200));
    EXPECT_EQ(log, QStringList({ "now", "early" }));
    EXPECT_FALSE(fired);
    timer.stop();
    clock->advance(std::chrono::milliseconds(100));
    EXPECT_EQ(log, QStringList({ "now", "early", "late" }));
    EXPECT_FALSE(fired);
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST(WithTimeout, TheFirstOfTaskAndLimitWins)
{
    auto clock = std::make_shared<FakeClock>();
    auto quick = withTimeout(answerAfter(clock, 100), clock, std::chrono::milliseconds(200));
    auto slow = withTimeout(answerAfter(clock, 300), clock, std::chrono::milliseconds(200));
    clock->advance(std::chrono::milliseconds(400));
    EXPECT_EQ(test::await(std::move(quick)), std::optional<int>(100));
    EXPECT_EQ(test::await(std::move(slow)), std::nullopt);
}
