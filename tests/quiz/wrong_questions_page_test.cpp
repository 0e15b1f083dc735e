// The wrong-question book on the root view offscreen, against a loopback stub of the service: the
// list and its states, opening an entry, answering it and going back.
#include "quiz/quiz_fixture.h"

#include "core/navigation/locations.h"
#include "features/quiz/presentation/quiz_feedback_card.h"
#include "features/quiz/presentation/quiz_option_tile.h"
#include "features/quiz/presentation/quiz_question_view.h"
#include "features/quiz/presentation/quiz_style.h"
#include "features/quiz/presentation/wrong_question_card.h"
#include "features/quiz/presentation/wrong_questions_page.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/overlay_host.h"
#include "support/utf8.h"

#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

const std::string kList = "/api/wrong-questions";

// An entry as the service lists it. The question id is derived, so the answer route follows from
// the entry: wrongEntry(4) is answered at /api/questions/104/answer.
Json wrongEntry(qint64 wrongId, Json extra = Json::object())
{
    Json entry = { { "wrongId", wrongId }, { "questionId", 100 + wrongId }, { "articleId", 55 },
        { "type", "INFERENCE" }, { "stem", "Why did the author mention the storm in the second paragraph?" },
        { "options", { "To set the mood", "To explain the delay", "To praise the sailors" } }, { "wrongCount", 2 } };
    // Keys in `extra` replace the defaults one by one and the rest stay. A key can't be removed
    // this way, so tests that need one missing erase it afterwards.
    entry.update(extra);
    return entry;
}

class WrongQuestionsPageTest : public QuizScreenTest {
protected:
    WrongQuestionsPage* page() { return find<WrongQuestionsPage>(QStringLiteral("WrongQuestionsPage")); }
    QuizQuestionView* review() { return page()->reviewView(); }
    void openBook() { open(locations::wrongQuestions()); }
    // Waits until no entry is open and the list area shows `state`, compared by identity. False
    // means the wait ran out, so callers wrap it in ASSERT_TRUE before they touch the cards.
    bool listShows(QWidget* state)
    {
        return waitUntil([&] { return !page()->isReviewing() && page()->currentListState() == state; });
    }
    // Returns void because gtest's ASSERT macros leave a function with a bare return.
    void openEntry(size_t index)
    {
        ASSERT_LT(index, page()->cards().size());
        click(page()->cards()[index]);
        // Opening loads the entry from its own retry route first, so a test has to register that
        // reply before it calls this.
        ASSERT_TRUE(waitUntil([&] { return page()->isReviewing(); }));
        settle();
    }
};

TEST_F(WrongQuestionsPageTest, ListsTheFirstFiftyEntriesWithTheirCounts)
{
    Json entries = Json::array();
    entries.push_back(wrongEntry(1));
    entries.push_back(wrongEntry(2, { { "type", "VOCABULARY" }, { "stem", "What does \"brisk\" mean here?" } }));
    // back() is entry 2, the one whose subtitle must fall back to a count of 1.
    entries.back().erase("wrongCount");
    QString longStem;
    // Forty times a sentence of 55 characters makes 2200, far more than two lines of a card hold.
    for (int i = 0; i < 40; ++i) {
        longStem += QStringLiteral("The lighthouse keeper wrote every night about the sea. ");
    }
    entries.push_back(wrongEntry(3, { { "stem", longStem.toStdString() } }));
    // The entries sit under "content" here, while other tests answer with a bare array; the page
    // has to read both shapes.
    stub.onJson("GET", kList, quizOk({ { "content", entries } }));
    openBook();
    ASSERT_TRUE(listShows(page()->entriesState()));
    ASSERT_EQ(page()->cards().size(), 3u);
    EXPECT_EQ(page()->cards()[0]->title(), s("Why did the author mention the storm in the second paragraph?"));
    EXPECT_EQ(page()->cards()[0]->subtitle(), s("推理判断 · 错 2 次"));
    // Without a count it reads 1.
    EXPECT_EQ(page()->cards()[1]->subtitle(), s("词义猜测 · 错 1 次"));
    // A long stem takes two lines, the second cut with an ellipsis.
    const QStringList lines = page()->cards()[2]->findChild<ElidedLabel*>()->visibleLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    // The log is searched by path without the query; `target` keeps the query, which is where the
    // limit of fifty shows.
    EXPECT_EQ(stub.requestsTo(kList).front().target, "/api/wrong-questions?page=0&size=50");
    EXPECT_TRUE(page()->refreshButton()->isEnabled());
    shoot(QStringLiteral("wrong-list"));
}

TEST_F(WrongQuestionsPageTest, EmptyAndFailedBooks)
{
    stub.onJson("GET", kList, quizOk(Json::array()));
    openBook();
    ASSERT_TRUE(listShows(page()->emptyState()));

    // Registering the same route again replaces its reply, so opening, refreshing and retrying
    // each meet a different book.
    stub.onJson("GET", kList, Json { { "code", 500 } });
    click(page()->refreshButton());
    ASSERT_TRUE(listShows(page()->failureState()));
    shoot(QStringLiteral("wrong-failed"));

    stub.onJson("GET", kList, quizOk(Json::array({ wrongEntry(1) })));
    click(find<QPushButton>(QStringLiteral("wrongRetryButton")));
    ASSERT_TRUE(listShows(page()->entriesState()));
    // One load each for opening, refreshing and retrying, and none besides.
    EXPECT_EQ(stub.requestsTo(kList).size(), 3u);
}

TEST_F(WrongQuestionsPageTest, AnEntryWithoutArticleIsAnsweredWithoutTheKey)
{
    Json entry = wrongEntry(4);
    // Without an article id the answer must leave the key out altogether, not send it as null or
    // zero; the exact body is compared below.
    entry.erase("articleId");
    stub.onJson("GET", kList, quizOk(Json::array({ entry })));
    stub.onJson("GET", "/api/wrong-questions/4/retry", quizOk(entry));
    stub.onJson("POST", "/api/questions/104/answer",
        quizOk({ { "questionId", 104 }, { "correct", false }, { "correctAnswerIndex", 1 },
            { "correctAnswerText", "To explain the delay" }, { "explanation", "The ship was late." },
            { "sourceSentence", "The storm held the ship." } }));
    openBook();
    ASSERT_TRUE(listShows(page()->entriesState()));
    openEntry(0);
    // Refreshing is off while an entry is open and comes back with the list at the end of this
    // test.
    EXPECT_FALSE(page()->refreshButton()->isEnabled());
    EXPECT_EQ(review()->header(), s("错题复盘 · 推理判断"));
    EXPECT_FALSE(review()->continueButton()->isVisible());
    shoot(QStringLiteral("wrong-review"));

    click(review()->tiles()[2]);
    ASSERT_TRUE(waitUntil([&] { return review()->feedback() != nullptr; }));
    // The parentheses keep the commas inside the braces from being taken as separators of macro
    // arguments.
    EXPECT_EQ(stub.requestsTo("/api/questions/104/answer").front().json(), (Json { { "answerIndex", 2 } }));
    EXPECT_EQ(review()->feedback()->verdict(), s("仍未答对"));
    // The review shows no source sentence.
    EXPECT_EQ(review()->feedback()->lines(),
        (QStringList { s("正确答案：To explain the delay"), s("解析：The ship was late.") }));
    // Option 2 was tapped and the service named index 1 as correct, so both are marked, each with
    // its own ground.
    EXPECT_EQ(review()->tiles()[2]->ground(), QuizStyle::wrongGround());
    EXPECT_EQ(review()->tiles()[1]->ground(), QuizStyle::rightGround());
    EXPECT_EQ(review()->continueButton()->text(), s("返回错题列表"));
    shoot(QStringLiteral("wrong-review-answered"));

    // Back: the list loads again and shows the service's current book.
    stub.onJson("GET", kList, quizOk(Json::array({ wrongEntry(4, { { "wrongCount", 3 } }) })));
    // Holding the reply keeps the list in its loading state long enough to be checked. The hold
    // must be in place before the click, or the list could arrive first.
    const auto list = stub.hold("GET", kList);
    click(review()->continueButton());
    EXPECT_FALSE(page()->isReviewing());
    EXPECT_EQ(page()->currentListState(), page()->loadingState());
    list->release();
    ASSERT_TRUE(listShows(page()->entriesState()));
    // Three instead of the two of the first load: the count comes from a new request and not from
    // the cards built earlier.
    EXPECT_EQ(page()->cards()[0]->subtitle(), s("推理判断 · 错 3 次"));
    EXPECT_TRUE(page()->refreshButton()->isEnabled());
}

TEST_F(WrongQuestionsPageTest, AnsweringSendsTheArticleAndARightAnswerIsPraised)
{
    stub.onJson("GET", kList, quizOk(Json::array({ wrongEntry(1) })));
    stub.onJson("GET", "/api/wrong-questions/1/retry", quizOk(wrongEntry(1)));
    // A right answer comes back without a correct index or any texts, and the verdict must not
    // depend on them.
    stub.onJson("POST", "/api/questions/101/answer", quizOk({ { "questionId", 101 }, { "correct", true } }));
    openBook();
    ASSERT_TRUE(listShows(page()->entriesState()));
    openEntry(0);
    click(review()->tiles()[0]);
    ASSERT_TRUE(waitUntil([&] { return review()->feedback() != nullptr; }));
    EXPECT_EQ(stub.requestsTo("/api/questions/101/answer").front().json(),
        (Json { { "answerIndex", 0 }, { "articleId", 55 } }));
    EXPECT_EQ(review()->feedback()->verdict(), s("这次答对了"));
    // One answer per opened entry.
    for (QuizOptionTile* tile : review()->tiles()) {
        EXPECT_FALSE(tile->isTappable());
    }
}

TEST_F(WrongQuestionsPageTest, AnEntryWithoutQuestionIgnoresTaps)
{
    Json entry = wrongEntry(5);
    // The id names the route an answer is posted to, so without it there is nowhere to send one.
    entry.erase("questionId");
    stub.onJson("GET", kList, quizOk(Json::array({ entry })));
    stub.onJson("GET", "/api/wrong-questions/5/retry", quizOk(entry));
    openBook();
    ASSERT_TRUE(listShows(page()->entriesState()));
    openEntry(0);
    click(review()->tiles()[1]);
    settle();
    EXPECT_FALSE(review()->feedback());
    EXPECT_FALSE(review()->tiles()[1]->ground().has_value());
    // The list and the retry route; the tap added no third request.
    EXPECT_EQ(stub.requestsUnder("/api/").size(), 2u);
}

TEST_F(WrongQuestionsPageTest, FailuresOfAnEntryAndOfAnAnswer)
{
    stub.onJson("GET", kList, quizOk(Json::array({ wrongEntry(1), wrongEntry(2) })));
    stub.onJson("GET", "/api/wrong-questions/1/retry", Json { { "code", 404 }, { "message", "gone" } });
    openBook();
    ASSERT_TRUE(listShows(page()->entriesState()));
    // Clicked directly, since openEntry() would wait for a review that must not open here.
    click(page()->cards()[0]);
    OverlayHost* overlays = harness->app().findChild<OverlayHost*>();
    ASSERT_NE(overlays, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !overlays->currentSnackBarText().isEmpty(); }));
    // The service's own message "gone" does not appear; the snack bar carries the general text for
    // a refused request.
    EXPECT_EQ(overlays->currentSnackBarText(), s("加载错题失败：服务请求失败，请检查网络或稍后重试"));
    EXPECT_FALSE(page()->isReviewing());

    // A failed answer shows nothing and lets the options be tapped again.
    stub.onJson("GET", "/api/wrong-questions/2/retry", quizOk(wrongEntry(2)));
    // The envelope says 200 but its data is an array instead of an object, so the failure arises
    // on reading the verdict.
    stub.onJson("POST", "/api/questions/102/answer", quizOk(Json::array()));
    openEntry(1);
    click(review()->tiles()[0]);
    // Wait for the request first: the tile was tappable before the click too, so the next wait
    // alone could end before the answer was even sent.
    ASSERT_TRUE(waitUntil([&] { return stub.requestsTo("/api/questions/102/answer").size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return review()->tiles()[0]->isTappable(); }));
    EXPECT_FALSE(review()->feedback());
}

TEST_F(WrongQuestionsPageTest, OnlyTheNewestLoadOfTheListIsShown)
{
    stub.onJson("GET", kList, quizOk(Json::array({ wrongEntry(1, { { "stem", "An older book" } }) })));
    // Holds a single request, the one from opening the page; the one from the refresh passes and
    // overtakes it.
    const auto older = stub.hold("GET", kList, 1);
    openBook();
    // The first request has to be at the stub before the refresh is clicked, or the hold could
    // catch the wrong one.
    ASSERT_TRUE(waitUntil([&] { return older->waiting() == 1; }));
    stub.onJson("GET", kList, quizOk(Json::array({ wrongEntry(2, { { "stem", "The current book" } }) })));
    click(page()->refreshButton());
    ASSERT_TRUE(listShows(page()->entriesState()));
    // The older answer comes last, and is dealt with.
    stub.onJson("GET", kList, quizOk(Json::array({ wrongEntry(1, { { "stem", "An older book" } }) })));
    // The older book was registered again just above, so the late reply carries it whether the
    // stub picks its text on arrival or on release.
    older->release();
    // Without this wait the check below could pass merely because the late reply had not come in
    // yet.
    ASSERT_TRUE(waitUntil([&] { return calls->idle(); }));
    settle();
    EXPECT_EQ(page()->cards().front()->title(), s("The current book"));
}

} // namespace
} // namespace kestrine::test
