// The quiz page with its questions: answering, the verdicts and the colours of the options, a
// failed answer, and the score line.
#include "quiz/quiz_page_fixture.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Walks one quiz through each phase: choices, generating, questions, result and back to the
// choices. The verdicts and the score follow the replies registered here, while the questions
// themselves carry no sign of the right option that the test relies on.
TEST_F(QuizPageTest, AQuizFromStartToScore)
{
    serveQuestions(quizQuestions(5));
    // Questions 1, 3 and 4 answered right, 2 and 5 wrong.
    answerRoute(1,
        { { "questionId", 1 }, { "correct", true }, { "correctAnswerIndex", 0 }, { "correctAnswerText", "Option one" },
            { "explanation", "The second line says so." }, { "sourceSentence", "The fox is quick." } });
    answerRoute(2,
        { { "questionId", 2 }, { "correct", false }, { "correctAnswerIndex", 2 },
            { "correctAnswerText", "Option three" }, { "explanation", "" } });
    answerRoute(3, { { "questionId", 3 }, { "correct", true }, { "correctAnswerIndex", 1 } });
    answerRoute(4, { { "questionId", 4 }, { "correct", true }, { "correctAnswerIndex", 1 } });
    // The flag is the text "true" instead of a boolean, and index 0 is also the option chosen
    // below, so only the type of the flag can make this answer wrong.
    answerRoute(5, { { "questionId", 5 }, { "correct", "true" }, { "correctAnswerIndex", 0 } });
    openQuiz();
    chooseType("主旨大意");
    shoot(QStringLiteral("quiz-config"));
    start();
    EXPECT_EQ(page()->phase(), QuizPage::Phase::generating);
    shoot(QStringLiteral("quiz-generating"));
    ASSERT_TRUE(pollTo(1));
    ASSERT_TRUE(waitUntil([&] { return page()->phase() == QuizPage::Phase::quizzing; }));
    settle();

    EXPECT_EQ(question()->header(), s("1 / 5 · 细节理解"));
    EXPECT_EQ(question()->stem(), s("Question 1: what does the passage say?"));
    ASSERT_EQ(question()->tiles().size(), 3);
    EXPECT_EQ(question()->tiles()[2]->text(), s("Option three"));
    EXPECT_FALSE(question()->continueButton()->isVisible());
    shoot(QStringLiteral("quiz-question"));

    answerWith(0);
    EXPECT_EQ(stub.requestsTo("/api/questions/1/answer").front().json(),
        (Json { { "answerIndex", 0 }, { "articleId", 55 } }));
    EXPECT_EQ(question()->feedback()->verdict(), s("回答正确"));
    EXPECT_EQ(question()->feedback()->lines(),
        (QStringList { s("正确答案：Option one"), s("解析：The second line says so."), s("原文：The fox is quick.") }));
    EXPECT_EQ(question()->tiles()[0]->ground(), QuizStyle::rightGround());
    // An option that was neither chosen nor right keeps no colour at all.
    EXPECT_FALSE(question()->tiles()[1]->ground().has_value());
    // All the options lock after an answer, including the ones not chosen, so a question cannot be
    // answered twice.
    for (QuizOptionTile* tile : question()->tiles()) {
        EXPECT_FALSE(tile->isTappable());
    }
    EXPECT_EQ(question()->continueButton()->text(), s("下一题"));
    shoot(QStringLiteral("quiz-answered-right"));
    click(question()->continueButton());

    EXPECT_EQ(question()->header(), s("2 / 5 · 主旨大意"));
    EXPECT_FALSE(question()->feedback());
    answerWith(1);
    EXPECT_EQ(question()->feedback()->verdict(), s("回答错误"));
    // An empty explanation is left out.
    EXPECT_EQ(question()->feedback()->lines(), QStringList { s("正确答案：Option three") });
    // Option 1 was chosen and the reply names index 2 as right, so two tiles are coloured, each
    // for its own reason.
    EXPECT_EQ(question()->tiles()[1]->ground(), QuizStyle::wrongGround());
    EXPECT_EQ(question()->tiles()[2]->ground(), QuizStyle::rightGround());
    shoot(QStringLiteral("quiz-answered-wrong"));
    click(question()->continueButton());

    answerWith(1);
    click(question()->continueButton());
    answerWith(1);
    click(question()->continueButton());
    // "correct" given as text counts as wrong.
    answerWith(0);
    EXPECT_EQ(question()->feedback()->verdict(), s("回答错误"));
    // On the last question the button leads to the result, so its text changes.
    EXPECT_EQ(question()->continueButton()->text(), s("查看结果"));
    click(question()->continueButton());

    ASSERT_EQ(page()->phase(), QuizPage::Phase::result);
    QuizResultView* result = page()->resultView();
    EXPECT_EQ(result->scoreText(), s("正确率：60%（3 / 5）"));
    // Evaluated from left to right, the product is divided last. In whole numbers 3 / 5 on its own
    // would be 0.
    EXPECT_EQ(result->bar()->value(), result->bar()->maximum() * 3 / 5);
    shoot(QStringLiteral("quiz-result"));

    // Again: back to the choices as they were, without questions.
    click(result->againButton());
    EXPECT_EQ(page()->phase(), QuizPage::Phase::config);
    // The count was never touched and still has its first chip, while the type chosen at the start
    // is remembered.
    EXPECT_TRUE(config()->countChips()[0]->isSelected());
    EXPECT_TRUE(config()->typeChips()[1]->isSelected());
    EXPECT_FALSE(config()->typeChips()[0]->isSelected());
}

TEST_F(QuizPageTest, ScoreLineRoundsHalvesAwayFromZero)
{
    // The eighths are the cases that matter: 12.5 must become 13 and 62.5 must become 63, where
    // rounding halves to even would give 12 and 62. A total of 0 must give 0% and not divide by
    // zero.
    const struct {
        int correct;
        int total;
        const char* line;
    } cases[] = {
        { 3, 5, "正确率：60%（3 / 5）" },
        { 1, 8, "正确率：13%（1 / 8）" },
        { 3, 8, "正确率：38%（3 / 8）" },
        { 5, 8, "正确率：63%（5 / 8）" },
        { 2, 3, "正确率：67%（2 / 3）" },
        { 1, 3, "正确率：33%（1 / 3）" },
        { 15, 15, "正确率：100%（15 / 15）" },
        { 0, 0, "正确率：0%（0 / 0）" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuizResultView::scoreLine(c.correct, c.total), s(c.line)) << c.line;
    }

    // On screen: one right answer of eight.
    serveQuestions(quizQuestions(8));
    // Every reply names index 0 as right and the test always picks 0, yet only question 4 counts.
    // The score follows the "correct" flag, not a comparison of indexes.
    for (int id = 1; id <= 8; ++id) {
        answerRoute(id, { { "questionId", id }, { "correct", id == 4 }, { "correctAnswerIndex", 0 } });
    }
    openQuiz();
    startAndAnswerable();
    for (int i = 0; i < 8; ++i) {
        answerWith(0);
        click(question()->continueButton());
    }
    ASSERT_EQ(page()->phase(), QuizPage::Phase::result);
    EXPECT_EQ(page()->resultView()->scoreText(), s("正确率：13%（1 / 8）"));
}

// The verdict and the colours use different fields. The flag gives the verdict 回答正确, but without a
// right index the chosen tile matches nothing and gets the wrong colour. The missing text fields
// leave the feedback without lines.
TEST_F(QuizPageTest, ARightAnswerWithoutItsIndexMarksNoOptionRight)
{
    Json questions = quizQuestions(1);
    questions[0].erase("articleId");
    serveQuestions(questions);
    answerRoute(1, { { "questionId", 1 }, { "correct", true } });
    openQuiz();
    startAndAnswerable();
    answerWith(1);
    // A question without its article sends -1.
    EXPECT_EQ(stub.requestsTo("/api/questions/1/answer").front().json(),
        (Json { { "answerIndex", 1 }, { "articleId", -1 } }));
    EXPECT_EQ(question()->feedback()->verdict(), s("回答正确"));
    EXPECT_TRUE(question()->feedback()->lines().isEmpty());
    EXPECT_FALSE(question()->tiles()[0]->ground().has_value());
    EXPECT_EQ(question()->tiles()[1]->ground(), QuizStyle::wrongGround());
}

// A failed submission must leave the question open: no feedback, and options that can still be
// tapped.
TEST_F(QuizPageTest, AFailedAnswerCanBeGivenAgain)
{
    serveQuestions(quizQuestions(2));
    stub.onJson("POST", "/api/questions/1/answer", Json { { "code", 500 } });
    openQuiz();
    startAndAnswerable();
    click(question()->tiles()[2]);
    ASSERT_TRUE(waitUntil([&] { return page()->errorText() == s("提交答案失败，请重试"); }));
    EXPECT_FALSE(question()->feedback());
    EXPECT_TRUE(question()->tiles()[0]->isTappable());

    // Replaces the failing reply, so the second attempt succeeds. It also picks another option, as
    // the failed choice does not bind the user.
    answerRoute(1, { { "questionId", 1 }, { "correct", true }, { "correctAnswerIndex", 0 } });
    answerWith(0);
    EXPECT_EQ(question()->feedback()->verdict(), s("回答正确"));
    // The error stays until the next start.
    EXPECT_EQ(page()->errorText(), s("提交答案失败，请重试"));
    // One failed request and one good one: the page does not resend an answer by itself.
    EXPECT_EQ(stub.requestsTo("/api/questions/1/answer").size(), 2u);
}

} // namespace
} // namespace kestrine::test
