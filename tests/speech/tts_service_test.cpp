/*
 * Checks the speech service beneath the reader's controller, where the difficulty is matching an
 * end reported by the engine to the utterance it belongs to. Several tests overlap two speak tasks
 * or upset a request, then move the fake engine and clock on by hand and read which chunks were
 * requested. An engine failure reaches the caller here as an exception.
 */
#include "speech_fixture.h"

#include "support/test_environment.h"

namespace kestrine::test {
namespace {

TEST_F(SpeechFixture, EngineIsSetUpOnceAndEachSpeakSetsLanguageAndRate)
{
    auto tts = service();
    QCoro::Task<> first = tts->speak(QStringLiteral("Hello."), QStringLiteral("en-US"));
    EXPECT_EQ(engine->awaitsCompletion, std::optional<bool>(false));
    EXPECT_EQ(engine->language, QStringLiteral("en-US"));
    EXPECT_EQ(engine->spokenTexts(), QStringList { QStringLiteral("Hello.") });
    finishUtterance();
    EXPECT_TRUE(first.isReady());

    await(tts->setRate(1.5));
    QCoro::Task<> second = tts->speak(QStringLiteral("Again."), QStringLiteral("en-GB"));
    finishUtterance();
    EXPECT_TRUE(second.isReady());
    // The completion mode belongs to the one-time set-up, so two speaks switch it once, while
    // language and rate are sent for each.
    EXPECT_EQ(engine->completionSwitches, 1);
    EXPECT_EQ(engine->language, QStringLiteral("en-GB"));
    ASSERT_EQ(engine->utterances.size(), 2u);
    EXPECT_DOUBLE_EQ(engine->utterances[0].rate, 0.4);
    EXPECT_DOUBLE_EQ(engine->utterances[1].rate, 0.6);
}

TEST_F(SpeechFixture, BlankTextSetsUpTheEngineAndSpeaksNothing)
{
    // A text that yields no chunk still goes through set-up, language and rate, then ends without
    // a speak request or a turn of the event loop.
    QCoro::Task<> task = service()->speak(QStringLiteral(" \n\t "), QStringLiteral("en-US"));
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(engine->language, QStringLiteral("en-US"));
    EXPECT_TRUE(engine->rate);
    EXPECT_EQ(engine->speakRequests, 0);
}

TEST_F(SpeechFixture, EndOfAnEarlierUtteranceDoesNotEndTheNextOne)
{
    // The engine reports the end of the first utterance only as the second is accepted.
    auto tts = service();
    QCoro::Task<> first = tts->speak(kFiveSentences, QStringLiteral("en-US"));
    QCoro::Task<> second = tts->speak(QStringLiteral("Alpha. Beta. Gamma."), QStringLiteral("en-US"));
    drain();
    EXPECT_TRUE(first.isReady()) << "a speak that was taken over ends";
    EXPECT_FALSE(second.isReady());
    // Four pauses' worth of time, so that if the first utterance's end were taken for the
    // second's, Gamma. would have been requested by now.
    advance(PlatformTtsService::kChunkPause * 4);
    EXPECT_EQ(engine->spokenTexts(), (QStringList { QStringLiteral("One.Two."), QStringLiteral("Alpha.Beta.") }))
        << "the cancelled first utterance must not let the second race on";
    finishUtterance();
    pause();
    EXPECT_EQ(engine->spokenTexts().last(), QStringLiteral("Gamma."));
    finishUtterance();
    EXPECT_TRUE(second.isReady());
}

TEST_F(SpeechFixture, ThrowingRequestIsForgottenSoLaterEndsStayWithTheirUtterance)
{
    auto tts = service();
    // The failed request must leave no entry behind. Otherwise the end of One.Two. would be
    // credited to Lost., and Three. would not follow after the pause.
    engine->throwOnNext(FakeTextToSpeech::Operation::speak, QStringLiteral("engine gone"));
    EXPECT_THROW(await(tts->speak(QStringLiteral("Lost."), QStringLiteral("en-US"))), std::runtime_error);

    QCoro::Task<> next = tts->speak(QStringLiteral("One. Two. Three."), QStringLiteral("en-US"));
    finishUtterance();
    EXPECT_FALSE(next.isReady());
    pause();
    EXPECT_EQ(engine->spokenTexts(), (QStringList { QStringLiteral("One.Two."), QStringLiteral("Three.") }));
    finishUtterance();
    EXPECT_TRUE(next.isReady());
}

TEST_F(SpeechFixture, LateAcceptedUtteranceAfterATimeoutKeepsItsOwnEnd)
{
    auto tts = service();
    LogCapture log;
    engine->holdAcceptance(true);
    QCoro::Task<> stalled = tts->speak(QStringLiteral("Slow. Words. Here."), QStringLiteral("en-US"));
    advance(PlatformTtsService::kAcceptLimit);
    EXPECT_TRUE(stalled.isReady());
    EXPECT_TRUE(log.contains(QStringLiteral("[tts] speak() 超时未返回，TTS 引擎可能不可用，放弃本次朗读")));

    engine->holdAcceptance(false);
    engine->accept(); // the engine takes the old utterance after all
    QCoro::Task<> next = tts->speak(QStringLiteral("Fresh. Start. Now."), QStringLiteral("en-US"));
    drain();
    EXPECT_FALSE(next.isReady()) << "the late utterance's cancel belongs to it";
    // It is the end of Fresh.Start. that may move the new speech on to Now.; the cancel of
    // Slow.Words., accepted after its own speak had given up, must not count for it.
    finishUtterance();
    pause();
    finishUtterance();
    EXPECT_TRUE(next.isReady());
    EXPECT_EQ(engine->spokenTexts(),
        (QStringList { QStringLiteral("Slow.Words."), QStringLiteral("Fresh.Start."), QStringLiteral("Now.") }));
}

} // namespace
} // namespace kestrine::test
