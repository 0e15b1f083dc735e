// The position saves of the reader: one save after the reports settle, saves in order, a failed
// one not stopping the next; and the reading time.
#include "core/async/completion.h"
#include "core/errors/app_failure.h"
#include "features/reader/presentation/reader_progress.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <deque>

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

// A store that records what it is asked to save and finishes each save when the test says so.
struct HeldSaves {
    // The switch of one save: the save waits until `opened` completes, then writes or throws.
    struct Gate {
        Completion<> opened;
        // Fixed when the save starts, so changing failNext later does not affect saves already
        // waiting.
        bool fail = false;
    };
    // Offsets in the order the saves began. One that is here but not in `written` is still waiting
    // or has failed.
    std::vector<qint64> started;
    std::vector<qint64> written;
    // Oldest first. Saves made with `hold` off leave their opened gates here too, so a test that
    // calls release() must set `hold` before the first save.
    std::deque<std::shared_ptr<Gate>> gates;
    bool hold = false;
    // How many of the coming saves fail; each save started uses up one.
    int failNext = 0;

    // The function captures `this`, so the store has to outlive every save made through it.
    ReaderProgress::SaveFunction function()
    {
        return [this](qint64 offset) { return save(offset); };
    }
    // The body runs at once up to the co_await, which is why `started` can be checked right after
    // a flush.
    QCoro::Task<> save(qint64 offset)
    {
        started.push_back(offset);
        auto gate = std::make_shared<Gate>();
        if (!hold) {
            gate->opened.complete();
        }
        gate->fail = failNext > 0;
        failNext = std::max(0, failNext - 1);
        gates.push_back(gate);
        Completion<> opened = gate->opened;
        co_await opened;
        if (gate->fail) {
            throw StateError(QStringLiteral("资料不存在"));
        }
        written.push_back(offset);
    }
    // Needs a waiting gate, as front() on an empty queue is undefined. Completing a gate can let
    // the next save begin straight away and add its own gate, so two calls in a row can finish two
    // queued saves.
    void release()
    {
        auto gate = gates.front();
        gates.pop_front();
        gate->opened.complete();
    }
};

TEST(ReaderProgress, ManyReportsGiveOneSaveAfterTheLastSettles)
{
    auto clock = std::make_shared<FakeClock>();
    HeldSaves saves;
    auto progress = std::make_shared<ReaderProgress>(saves.function(), clock);
    // Scrolling for two seconds, a report every 100 ms.
    for (int i = 0; i < 20; ++i) {
        progress->positionChanged(100 + i);
        clock->advance(100ms);
    }
    EXPECT_TRUE(saves.started.empty());
    EXPECT_EQ(clock->pendingTimers(), 1) << "one wait, however many reports";
    // The last report was made at 1900 ms and the loop ended at 2000, so this reaches 449 ms after
    // it and the next step 450. The offset saved is the last one, 100 + 19 = 119.
    clock->advance(349ms);
    EXPECT_TRUE(saves.started.empty());
    clock->advance(1ms);
    EXPECT_EQ(saves.written, (std::vector<qint64> { 119 }));
    clock->advance(5s);
    EXPECT_EQ(saves.written.size(), 1u);
    EXPECT_EQ(progress->pendingOffset(), 119) << "kept once set";
}

TEST(ReaderProgress, FlushSavesAtOnceAndCancelsTheWait)
{
    auto clock = std::make_shared<FakeClock>();
    HeldSaves saves;
    auto progress = std::make_shared<ReaderProgress>(saves.function(), clock);
    QCoro::Task<> nothing = progress->flush();
    EXPECT_TRUE(nothing.isReady()) << "nothing reported: the finished tail";
    progress->positionChanged(7);
    QCoro::Task<> flushed = progress->flush();
    // With `hold` off the save finishes inside the call, so there is nothing left to wait for.
    EXPECT_TRUE(flushed.isReady());
    EXPECT_EQ(saves.written, (std::vector<qint64> { 7 }));
    clock->advance(1s);
    EXPECT_EQ(saves.written.size(), 1u) << "the wait was cancelled";
}

TEST(ReaderProgress, SavesRunInOrderAndAFailureDoesNotStopTheNext)
{
    auto clock = std::make_shared<FakeClock>();
    HeldSaves saves;
    saves.hold = true;
    // Only the save of 10 fails; 20 and 30 must still be written.
    saves.failNext = 1;
    int failures = 0;
    auto progress = std::make_shared<ReaderProgress>(saves.function(), clock);
    progress->setSaveFailedHandler([&failures]() { ++failures; });
    progress->positionChanged(10);
    QCoro::Task<> first = progress->flush();
    progress->positionChanged(20);
    QCoro::Task<> second = progress->flush();
    progress->positionChanged(30);
    QCoro::Task<> third = progress->flush();
    EXPECT_EQ(saves.started, (std::vector<qint64> { 10 })) << "the next save waits for the one before";
    saves.release();
    // The flush completes although its save failed; the failure shows in the handler's count.
    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(saves.started, (std::vector<qint64> { 10, 20 }));
    // Its save has begun but its gate is still closed.
    EXPECT_FALSE(second.isReady());
    saves.release();
    // Works only because the release before it finished 20 and thereby started 30, whose gate this
    // one opens.
    saves.release();
    EXPECT_TRUE(second.isReady());
    EXPECT_TRUE(third.isReady());
    EXPECT_EQ(saves.written, (std::vector<qint64> { 20, 30 }));
    EXPECT_EQ(failures, 1);
}

TEST(ReaderProgress, ASaveOutlivesTheProgressThatAskedForIt)
{
    auto clock = std::make_shared<FakeClock>();
    HeldSaves saves;
    saves.hold = true;
    auto progress = std::make_shared<ReaderProgress>(saves.function(), clock);
    progress->positionChanged(5);
    // The returned task is dropped on purpose: the save must go on without anybody holding it.
    progress->flush();
    progress->positionChanged(6);
    progress->flush();
    // At this point 5 waits at its gate and 6 has not begun, so the queue itself must survive the
    // object, not just the running save.
    progress.reset();
    saves.release();
    saves.release();
    EXPECT_EQ(saves.written, (std::vector<qint64> { 5, 6 }));
}

TEST(ReaderProgress, ReadingSecondsAreWholeAndCappedAtADay)
{
    auto clock = std::make_shared<FakeClock>();
    HeldSaves saves;
    ReaderProgress progress(saves.function(), clock);
    EXPECT_EQ(progress.readingSeconds(), 0);
    // The part of a second is cut off, not rounded: 30.999 s count as 30. With 30 hours more the
    // total would be 108030 s, which the cap turns into 86400.
    clock->advance(30'999ms);
    EXPECT_EQ(progress.readingSeconds(), 30);
    clock->advance(std::chrono::hours(30));
    EXPECT_EQ(progress.readingSeconds(), 86400);
}

} // namespace
} // namespace kestrine::test
