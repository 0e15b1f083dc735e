/*
 * Checks how the reader's speech controller keeps its state while a text is spoken in chunks, up
 * to the return to idle. A speak task is started without being awaited and then moved on by hand:
 * the fake engine ends an utterance, the fake clock runs out a pause or a limit, and draining the
 * event loop lets the suspended speech resume. The engine's record then shows which chunks were
 * requested. The last test runs with no engine.
 */
#include "speech_fixture.h"

#include "core/providers/clock_provider.h"

#include "support/test_environment.h"

namespace kestrine::test {
namespace {

ReaderTtsState speakingText(const QString& text, double rate = 1.0)
{
    return ReaderTtsState { true, rate, text };
}

TEST_F(SpeechFixture, OneStateForEveryReaderKeptForTheRun)
{
    EXPECT_EQ(state(), idleAt(1.0));
    EXPECT_EQ(&controller(), &controller());
    QCoro::Task<> task = controller().speak(QStringLiteral("Shared."));
    // Nothing in this test listens to the provider, so a disposal pass is its chance to be
    // dropped; a rebuilt controller would read as idle and lose the text.
    container.flushDisposals();
    EXPECT_EQ(state(), speakingText(QStringLiteral("Shared.")));
    finishUtterance();
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(state(), idleAt(1.0));
}

TEST_F(SpeechFixture, SpeaksEveryChunkWithAPauseBetweenAndReturnsToIdle)
{
    QCoro::Task<> task = controller().speak(kFiveSentences);
    EXPECT_EQ(state(), speakingText(kFiveSentences));
    EXPECT_EQ(engine->language, QStringLiteral("en-US"));
    EXPECT_EQ(engine->spokenTexts(), kFiveSentenceChunks.mid(0, 1));

    finishUtterance();
    advance(PlatformTtsService::kChunkPause - std::chrono::milliseconds(1));
    EXPECT_EQ(engine->speakRequests, 1) << "the next chunk waits for the pause";
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(engine->spokenTexts(), kFiveSentenceChunks.mid(0, 2));

    finishUtterance();
    pause();
    finishUtterance();
    EXPECT_EQ(engine->spokenTexts(), kFiveSentenceChunks);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(state(), idleAt(1.0));
    EXPECT_EQ(clock->pendingTimers(), 0) << "no pause after the last chunk";
}

TEST_F(SpeechFixture, ChunkNotAcceptedInTimeEndsTheSpeech)
{
    LogCapture log;
    // The speak request now stays unanswered, so it is the clock reaching kAcceptLimit that ends
    // the wait.
    engine->holdAcceptance(true);
    QCoro::Task<> task = controller().speak(kFiveSentences);
    advance(PlatformTtsService::kAcceptLimit - std::chrono::milliseconds(1));
    EXPECT_FALSE(task.isReady());
    EXPECT_EQ(state(), speakingText(kFiveSentences));
    advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(state(), idleAt(1.0));
    EXPECT_EQ(engine->speakRequests, 1) << "the remaining chunks are given up";
    EXPECT_TRUE(log.contains(QStringLiteral("[tts] speak() 超时未返回，TTS 引擎可能不可用，放弃本次朗读")));
}

TEST_F(SpeechFixture, StopInEachPhaseSpeaksNoFurtherChunk)
{
    enum class Phase { accepting, speaking, pausing };
    for (const Phase phase : { Phase::accepting, Phase::speaking, Phase::pausing }) {
        SCOPED_TRACE(int(phase));
        // A container per phase gives a new controller, so a stop in one phase does not carry over
        // to the next. Engine and clock are shared with the fixture, which is why the utterances
        // and the request count are reset before each speak.
        auto fresh = std::make_unique<ProviderContainer>(std::vector<ProviderOverride> {
            textToSpeechProvider.overrideWithValue(std::static_pointer_cast<platform::TextToSpeech>(engine)),
            clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(clock)) });
        auto& tts = fresh->notifier(readerTtsProvider);
        engine->utterances.clear();
        engine->speakRequests = 0;
        engine->holdAcceptance(phase == Phase::accepting);

        QCoro::Task<> speech = tts.speak(kFiveSentences);
        if (phase == Phase::pausing) {
            finishUtterance();
        }
        QCoro::Task<> stopping = tts.stop();
        EXPECT_TRUE(stopping.isReady());
        EXPECT_EQ(fresh->read(readerTtsProvider), idleAt(1.0));

        switch (phase) {
        // The stop does not call back a request the engine is holding. The speech task stays
        // suspended until accept() lets that request return, then ends without the clock moving.
        case Phase::accepting:
            drain();
            EXPECT_FALSE(speech.isReady()) << "the request has not returned yet";
            engine->holdAcceptance(false);
            engine->accept();
            drain();
            EXPECT_TRUE(speech.isReady()) << "no pause after a stop";
            break;
        case Phase::speaking:
            drain();
            EXPECT_TRUE(speech.isReady()) << "the chunk's wait ends at once, no pause";
            break;
        // The first chunk has ended and the pause timer is running. The stop leaves that timer
        // alone, so the task ends when the pause is over, but without requesting Three.Four.
        case Phase::pausing:
            drain();
            EXPECT_FALSE(speech.isReady()) << "the pause runs out";
            pause();
            EXPECT_TRUE(speech.isReady());
            break;
        }
        advance(PlatformTtsService::kAcceptLimit);
        EXPECT_EQ(engine->speakRequests, 1);
        EXPECT_EQ(fresh->read(readerTtsProvider), idleAt(1.0));
        engine->finishUtterance();
    }
}

TEST_F(SpeechFixture, RateChangeDuringSpeechKeepsEveryChunk)
{
    QCoro::Task<> task = controller().speak(kFiveSentences);
    QCoro::Task<> rating = controller().setRate(1.5);
    EXPECT_TRUE(rating.isReady());
    // A rate change keeps the speaking flag but empties the text in the state, while the chunks
    // already cut go on. The engine gets 1.5 as 0.6 at once, though the utterance in progress was
    // requested at 0.4.
    EXPECT_EQ(state(), speakingText(QString(), 1.5));
    EXPECT_DOUBLE_EQ(*engine->rate, 0.6);

    finishUtterance();
    pause();
    finishUtterance();
    pause();
    finishUtterance();
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(engine->spokenTexts(), kFiveSentenceChunks);
    ASSERT_EQ(engine->utterances.size(), 3u);
    EXPECT_DOUBLE_EQ(engine->utterances[0].rate, 0.4);
    EXPECT_DOUBLE_EQ(engine->utterances[1].rate, 0.6);
    EXPECT_DOUBLE_EQ(engine->utterances[2].rate, 0.6);
    EXPECT_EQ(state(), idleAt(1.5));

    // The next speech starts at the chosen rate.
    QCoro::Task<> again = controller().speak(QStringLiteral("Again."));
    EXPECT_EQ(state(), speakingText(QStringLiteral("Again."), 1.5));
    EXPECT_DOUBLE_EQ(engine->utterances.back().rate, 0.6);
    finishUtterance();
    EXPECT_TRUE(again.isReady());
}

// The second speak takes over, and the first one's task finishes while the second is under way.
// That ending must not reset the state to idle, so the state has to follow the latest speak and
// not whichever task ends.
TEST_F(SpeechFixture, LaterSpeakTakesOverAndKeepsTheStateUntilItEnds)
{
    const QString second = QStringLiteral("Alpha. Beta. Gamma.");
    QCoro::Task<> first = controller().speak(kFiveSentences);
    QCoro::Task<> next = controller().speak(second);
    drain();
    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(state(), speakingText(second)) << "the earlier speak ending leaves the later one's state";

    // Gives a misplaced end time to do harm: if the first utterance's end counted for Alpha.Beta.,
    // Gamma. would be requested here.
    pause();
    EXPECT_EQ(engine->spokenTexts(), (QStringList { kFiveSentenceChunks[0], QStringLiteral("Alpha.Beta.") }));
    finishUtterance();
    pause();
    finishUtterance();
    EXPECT_TRUE(next.isReady());
    EXPECT_EQ(engine->spokenTexts().last(), QStringLiteral("Gamma."));
    EXPECT_EQ(state(), idleAt(1.0));
}

// An error counts as the end of that utterance and not of the speech. One. Two. Three. makes two
// chunks, One.Two. and Three.; the first fails, the usual pause follows and the second is still
// spoken.
TEST_F(SpeechFixture, EngineErrorIsLoggedAndSpeechGoesOn)
{
    LogCapture log;
    QCoro::Task<> task = controller().speak(QStringLiteral("One. Two. Three."));
    engine->failUtterance(QStringLiteral("no audio sink"));
    drain();
    EXPECT_TRUE(log.contains(QStringLiteral("[tts] speak error: no audio sink")));
    EXPECT_EQ(state(), speakingText(QStringLiteral("One. Two. Three.")));
    pause();
    EXPECT_EQ(engine->spokenTexts().last(), QStringLiteral("Three."));
    finishUtterance();
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(state(), idleAt(1.0));
}

TEST_F(SpeechFixture, ThrowingEngineCallReturnsToIdleAndIsLogged)
{
    using Op = FakeTextToSpeech::Operation;
    // setAwaitSpeakCompletion has to come first: a service does this set-up once, so after a
    // successful speak a later one would not meet the armed failure. A set-up that failed is
    // repeated by the next speak, which the check after the loop relies on.
    for (const Op op : { Op::setAwaitSpeakCompletion, Op::setLanguage, Op::setSpeechRate, Op::speak }) {
        SCOPED_TRACE(int(op));
        LogCapture log;
        engine->throwOnNext(op, QStringLiteral("engine broke"));
        QCoro::Task<> task = controller().speak(QStringLiteral("Broken."));
        drain();
        EXPECT_TRUE(task.isReady());
        EXPECT_EQ(state(), idleAt(1.0));
        EXPECT_TRUE(log.contains(QStringLiteral("[tts] speech failed: Exception: engine broke")));

        // The engine is usable again and each end still reaches its own utterance.
        QCoro::Task<> next = controller().speak(QStringLiteral("Fine. Again. Done."));
        finishUtterance();
        pause();
        EXPECT_EQ(engine->spokenTexts().last(), QStringLiteral("Done."));
        finishUtterance();
        EXPECT_TRUE(next.isReady());
        EXPECT_EQ(state(), idleAt(1.0));
    }
    EXPECT_EQ(engine->awaitsCompletion, std::optional<bool>(false));
}

TEST_F(SpeechFixture, ThrowingStopOrRateStillSettlesTheState)
{
    LogCapture log;
    QCoro::Task<> task = controller().speak(kFiveSentences);
    engine->throwOnNext(FakeTextToSpeech::Operation::setSpeechRate, QStringLiteral("rate refused"));
    // await would rethrow an exception left in the task, so getting past this line shows that the
    // controller logs it instead. The asked rate is kept in the state although the engine refused
    // it.
    await(controller().setRate(1.25));
    EXPECT_EQ(state(), speakingText(QString(), 1.25));
    engine->throwOnNext(FakeTextToSpeech::Operation::stop, QStringLiteral("stop refused"));
    await(controller().stop());
    EXPECT_EQ(state(), idleAt(1.25));
    drain();
    EXPECT_TRUE(task.isReady()) << "a stop that failed at the engine still ends the speech's wait";
    EXPECT_TRUE(log.contains(QStringLiteral("rate refused")));
    EXPECT_TRUE(log.contains(QStringLiteral("stop refused")));
}

// The word goes straight to the service, past the controller. It takes over from the reading,
// whose task ends and brings the state to idle; the state stays idle while the word is spoken.
TEST_F(SpeechFixture, SingleWordFromTheVocabularyBookDoesNotLeaveTheReaderSpeaking)
{
    QCoro::Task<> reading = controller().speak(kFiveSentences);
    QCoro::Task<> word = service()->speak(QStringLiteral("apple"), QStringLiteral("en-US"));
    drain();
    EXPECT_TRUE(reading.isReady());
    EXPECT_EQ(state(), idleAt(1.0));
    EXPECT_FALSE(word.isReady()) << "the word's own utterance is still being spoken";
    pause();
    EXPECT_EQ(engine->spokenTexts(), (QStringList { kFiveSentenceChunks[0], QStringLiteral("apple") }));
    finishUtterance();
    EXPECT_TRUE(word.isReady());
}

// With a null engine there is nothing to wait for, so the speak finishes without a drain or a
// clock step. The rate is still stored, and 1.5 survives the stop that follows.
TEST(ReaderTtsWithoutEngine, SpeakEndsAtOnceAndTheStateIsIdle)
{
    ProviderContainer container({ textToSpeechProvider.overrideWithValue(nullptr),
        clockProvider.overrideWithValue(std::make_shared<FakeClock>()) });
    auto& tts = container.notifier(readerTtsProvider);
    QCoro::Task<> task = tts.speak(QStringLiteral("Nobody hears this."));
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(container.read(readerTtsProvider), idleAt(1.0));
    await(tts.setRate(1.5));
    await(tts.stop());
    EXPECT_EQ(container.read(readerTtsProvider), idleAt(1.5));
}

} // namespace
} // namespace kestrine::test
