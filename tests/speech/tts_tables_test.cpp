/*
 * Pins the speech rules as tables: how a text is cut into chunks, how a stored rate maps to the
 * engine's, and how an asked rate is limited before it is kept. The last two tests follow a rate
 * through to the engine and to the reader's state.
 */
#include "speech_fixture.h"

#include "support/test_environment.h"

namespace kestrine::test {
namespace {

// A piece ends after a sentence mark and loses its surrounding whitespace. A chunk closes at two
// pieces, or sooner once its text reaches 120 characters, and pieces are joined without a space.
// In the case with runs of marks the pieces are three single dots and Go., so the first chunk is
// two dots and the second is .Go.
TEST(TtsClauses, SplitsIntoChunksOfTwoPiecesOrOneLongPiece)
{
    const QString long130 = QString(129, QLatin1Char('a')) + QLatin1Char('.');
    const QString long150 = QString(149, QLatin1Char('b')) + QLatin1Char('.');
    const QString long120 = QString(119, QLatin1Char('c')) + QLatin1Char('!');
    // Without a sentence mark the 300 characters stay one chunk: length closes a chunk but does
    // not cut a piece.
    const QString noEnd = QString(300, QLatin1Char('d'));
    struct Case {
        const char* name;
        QString text;
        QStringList chunks;
    };
    const std::vector<Case> cases {
        { "whitespace runs and a line break vanish between joined sentences",
            QStringLiteral("First one.   \n  Second one. Third one."),
            { QStringLiteral("First one.Second one."), QStringLiteral("Third one.") } },
        { "three short sentences", QStringLiteral("A. B. C."), { QStringLiteral("A.B."), QStringLiteral("C.") } },
        { "one long sentence", long150, { long150 } },
        { "a long first piece closes alone", long130 + QStringLiteral(" Next. Last."),
            { long130, QStringLiteral("Next.Last.") } },
        { "a piece of exactly 120 closes", long120 + QStringLiteral(" Tail."), { long120, QStringLiteral("Tail.") } },
        { "question and exclamation marks", QStringLiteral("Why? Now! Fine."),
            { QStringLiteral("Why?Now!"), QStringLiteral("Fine.") } },
        { "CJK marks and the ellipsis", QStringLiteral("你好。世界！真的？嗯… 好"),
            { QStringLiteral("你好。世界！"), QStringLiteral("真的？嗯…"), QStringLiteral("好") } },
        { "ideographic space and tabs are whitespace", QStringLiteral("\t甲。\u3000乙。\t"),
            { QStringLiteral("甲。乙。") } },
        { "no sentence end at all", noEnd, { noEnd } },
        { "a trailing piece without an end", QStringLiteral("One. Two"), { QStringLiteral("One.Two") } },
        { "runs of marks leave no empty piece", QStringLiteral(" . .. Go."),
            { QStringLiteral(".."), QStringLiteral(".Go.") } },
        { "empty", QString(), {} },
        { "only whitespace", QStringLiteral(" \n\t\u00A0 "), {} },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlatformTtsService::splitIntoClauses(c.text), c.chunks) << c.name;
    }
}

// The engine rate is the stored rate times 0.4, held between 0.1 and 1.2. So 1.25 gives 0.5, while
// 0.1 would give 0.04 and is raised to 0.1, and 5.0 would give 2.0 and is lowered to 1.2.
TEST(TtsRate, EngineRateOfAStoredRate)
{
    const std::vector<std::pair<double, double>> cases { { 0.25, 0.1 }, { 0.75, 0.3 }, { 1.0, 0.4 }, { 1.25, 0.5 },
        { 1.5, 0.6 }, { 2.0, 0.8 }, { 0.1, 0.1 }, { 5.0, 1.2 } };
    for (const auto& [stored, native] : cases) {
        EXPECT_DOUBLE_EQ(PlatformTtsService::nativeRate(stored), native) << stored;
    }
}

// The asked rate is limited to the range 0.25 to 2.0 before it is stored, and the engine gets the
// value derived from the stored one: 3.0 is kept as 2.0 and sent as 0.8.
TEST_F(SpeechFixture, SetRateClampsStoresAndAppliesAtOnce)
{
    struct Case {
        double asked;
        double stored;
        double engineRate;
    };
    const std::vector<Case> cases { { 3.0, 2.0, 0.8 }, { 0.1, 0.25, 0.1 }, { 1.25, 1.25, 0.5 }, { 0.75, 0.75, 0.3 } };
    PlatformTtsService tts(engine, clock);
    for (const Case& c : cases) {
        await(tts.setRate(c.asked));
        EXPECT_DOUBLE_EQ(tts.rate(), c.stored) << c.asked;
        ASSERT_TRUE(engine->rate) << c.asked;
        EXPECT_DOUBLE_EQ(*engine->rate, c.engineRate) << c.asked;
    }
}

TEST_F(SpeechFixture, ControllerRateIsClampedAndKeptWhileIdle)
{
    await(controller().setRate(3.0));
    EXPECT_EQ(state(), idleAt(2.0));
    ASSERT_TRUE(engine->rate);
    EXPECT_DOUBLE_EQ(*engine->rate, 0.8);
    await(controller().setRate(0.1));
    EXPECT_EQ(state(), idleAt(0.25));
}

} // namespace
} // namespace kestrine::test
