// The quiz page before its questions: the choices sent, the polling and its limits, the failures
// of the generation, and leaving while it runs.
#include "quiz/quiz_page_fixture.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

TEST_F(QuizPageTest, WithoutAnUploadedChapterItAsksForTheAnalysisFirst)
{
    const std::optional<std::vector<ChapterInfo>> cases[] = {
        std::vector<ChapterInfo> { quizChapter(0, std::nullopt), quizChapter(100, std::nullopt) },
        std::nullopt, // no list delivered yet
    };
    for (const auto& list : cases) {
        chapters = list;
        // open() would only navigate a living harness, whose chapter provider may already have
        // delivered the previous list. A new one reads the list of this case.
        harness.reset();
        openQuiz();
        start();
        EXPECT_EQ(page()->phase(), QuizPage::Phase::config);
        EXPECT_EQ(page()->errorText(), s("请先在「章节与辅助阅读」中分析并等待完成，才能出题。"));
        EXPECT_TRUE(find<QLabel>(QStringLiteral("quizError")));
    }
    // Checked once after both cases: the stub's log outlives the harnesses, so a request made in
    // either one would show here.
    EXPECT_TRUE(stub.requestsUnder("/api/").empty());
}

TEST_F(QuizPageTest, ThePickedChapterIsAskedFor)
{
    // One uploaded chapter: no choice, that chapter.
    chapters = std::vector<ChapterInfo> { quizChapter(0, std::nullopt), quizChapter(100, 55) };
    openQuiz();
    EXPECT_FALSE(config()->articleRow()->isVisible());
    stub.onJson("POST", kGenerate, quizOk({ { "taskId", 31 } }));
    start();
    ASSERT_TRUE(waitUntil([&] { return stub.requestsUnder("/api/").size() >= 1; }));
    // The path names article 55, so the first chapter, which has no article id, was passed over.
    EXPECT_EQ(stub.requestsUnder("/api/").front().path, kGenerate);

    // Two: both offered in the chapters' order, the first shown; the chosen one is asked for.
    harness.reset();
    chapters = std::vector<ChapterInfo> { quizChapter(0, 66), quizChapter(100, 55) };
    openQuiz();
    ASSERT_TRUE(config()->articleRow()->isVisible());
    QComboBox* box = config()->articleBox();
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), s("文章 #66"));
    EXPECT_EQ(box->itemText(1), s("文章 #55"));
    EXPECT_EQ(box->currentIndex(), 0);
    // Qt emits activated() for a user's pick but not for setCurrentIndex(), so the signal is sent
    // by hand. Sending it does not move the box itself; the index checked below changes because
    // the view reacts.
    Q_EMIT box->activated(1);
    settle();
    EXPECT_EQ(box->currentIndex(), 1);
    start();
    // Two in total: one from the first harness and one from this one. Both must name article 55,
    // so the second proves that the pick was used and not article 66, which was shown first.
    ASSERT_TRUE(waitUntil([&] { return stub.requestsUnder("/api/").size() >= 2; }));
    EXPECT_EQ(stub.requestsTo(kGenerate).size(), 2u);
}

TEST_F(QuizPageTest, CountAndTypesAreSentInTheOrderPicked)
{
    struct Case {
        const char* name;
        std::vector<const char*> taps;
        // Index of the count chip to click; 0, 1 and 2 stand for 5, 10 and 15 questions in the
        // bodies below.
        int countChip;
        Json body;
    };
    const Case cases[] = {
        { "none: the service covers every kind", {}, 0, { { "count", 5 } } },
        { "main idea, then detail", { "主旨大意", "细节理解" }, 1,
            { { "count", 10 }, { "types", { "MAIN_IDEA", "DETAIL" } } } },
        { "a kind unticked leaves the others in order", { "作者态度", "词义猜测", "作者态度", "推理判断" }, 2,
            { { "count", 15 }, { "types", { "VOCABULARY", "INFERENCE" } } } },
    };
    stub.onJson("POST", kGenerate, quizOk({ { "taskId", 31 } }));
    // The stub keeps its log across the harnesses, so the wait below is for a running total, and
    // back() is then the request of the current case.
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness.reset();
        openQuiz();
        click(config()->countChips()[size_t(c.countChip)]);
        // A second tap on the same chip unticks it. In the last case the first label is tapped
        // twice and drops out, which leaves VOCABULARY before INFERENCE.
        for (const char* tap : c.taps) {
            chooseType(tap);
        }
        EXPECT_TRUE(config()->countChips()[size_t(c.countChip)]->isSelected());
        start();
        ++sent;
        ASSERT_TRUE(waitUntil([&] { return stub.requestsUnder("/api/").size() >= sent; }));
        EXPECT_EQ(stub.requestsTo(kGenerate).back().json(), c.body);
    }
}

TEST_F(QuizPageTest, PollingGivesUpAfterSixtyAttempts)
{
    stub.onJson("POST", kGenerate, quizOk({ { "taskId", 31 } }));
    // The task never finishes, so the limit on attempts is what ends the polling.
    stub.onJson("GET", kTask, quizOk({ { "status", "RUNNING" } }));
    openQuiz();
    click(config()->countChips()[1]);
    chooseType("推理判断");
    start();
    EXPECT_EQ(page()->phase(), QuizPage::Phase::generating);
    ASSERT_TRUE(waitUntil([&] { return stub.requestsUnder("/api/").size() >= 1; }));
    const qint64 requested = clock->nowMs();

    // The first status is asked two seconds after the request.
    ASSERT_TRUE(waitUntil([&] { return clock->hasTimerDueIn(std::chrono::seconds(2)); }));
    // One millisecond short of the delay no poll may have gone out; the next millisecond completes
    // it. The timer had to be pending before the clock moved, or the delay would have been counted
    // from a later moment.
    clock->advance(1999ms);
    settle();
    EXPECT_EQ(polls(), 0u);
    clock->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return polls() == 1; }));

    // The poll above is included in the sixty, so this adds fifty-nine.
    ASSERT_TRUE(pollTo(60));
    ASSERT_TRUE(waitUntil([&] { return page()->phase() == QuizPage::Phase::config; }));
    // Sixty polls two seconds apart: the first at 2 s, the last at 120 s after the request.
    EXPECT_GE(clock->nowMs() - requested, 120'000);
    EXPECT_EQ(page()->errorText(), s("出题超时，请稍后在「结果」页查看"));
    // The choices stay.
    EXPECT_TRUE(config()->countChips()[1]->isSelected());
    EXPECT_TRUE(config()->typeChips()[3]->isSelected());
    EXPECT_EQ(config()->startButton()->text(), s("开始出题"));
    EXPECT_TRUE(config()->startButton()->isEnabled());
    // No further poll, and no questions asked for.
    clock->advance(10s);
    settle();
    // Ten seconds would have been room for five more polls.
    EXPECT_EQ(polls(), 60u);
    EXPECT_TRUE(stub.requestsTo(kQuestions).empty());
}

TEST_F(QuizPageTest, GenerationFailuresShowTheirOwnText)
{
    struct Case {
        const char* name;
        Json generate;
        int generateStatus;
        // Null in `task` or `questions` means that the case should end before that reply matters;
        // the loop then registers an ordinary one.
        Json task;
        Json questions;
        const char* shown;
    };
    const Case cases[] = {
        { "the task failed", quizOk({ { "taskId", 31 } }), 200, quizOk({ { "status", "FAILED" } }), nullptr,
            "服务端出题失败，请重试" },
        { "no questions", quizOk({ { "taskId", 31 } }), 200, quizOk({ { "status", "COMPLETED" } }),
            quizOk(Json::array()), "服务端暂未生成题目，请稍后重试" },
        { "refused envelope", Json { { "code", 500 }, { "message", "boom" } }, 200, nullptr, nullptr,
            "服务请求失败，请检查网络或稍后重试" },
        { "HTTP error", quizOk(), 502, nullptr, nullptr, "出题失败，请检查网络后重试" },
        { "malformed status", quizOk({ { "taskId", 31 } }), 200, quizOk({ { "status", 3 } }), nullptr,
            "出题失败，请检查网络后重试" },
        { "a failing poll is not retried", quizOk({ { "taskId", 31 } }), 200, Json { { "code", 500 } }, nullptr,
            "服务请求失败，请检查网络或稍后重试" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stub.onJson("POST", kGenerate, c.generate, c.generateStatus);
        // The stand-by reply is RUNNING, so a page that went on after a refused generation would
        // keep polling and break the count at the end of the loop.
        stub.onJson("GET", kTask, c.task.is_null() ? quizOk({ { "status", "RUNNING" } }) : c.task);
        stub.onJson("GET", kQuestions, c.questions.is_null() ? quizOk(quizQuestions(1)) : c.questions);
        // polls() counts over the whole test, so each case compares with its own starting value.
        const size_t pollsBefore = polls();
        harness.reset();
        openQuiz();
        start();
        ASSERT_TRUE(waitUntil([&] {
            // The clock moves only while a two-second timer is pending. Cases refused at the
            // generate call can end without it, and the others get the poll they need.
            if (clock->hasTimerDueIn(std::chrono::seconds(2))) {
                clock->advance(2s);
            }
            return page()->phase() == QuizPage::Phase::config;
        }));
        EXPECT_EQ(page()->errorText(), s(c.shown));
        // None when the generate call already failed, one when the task or its questions did.
        EXPECT_LE(polls() - pollsBefore, 1u);
    }
}
TEST_F(QuizPageTest, LeavingWhileGeneratingEndsQuietly)
{
    stub.onJson("POST", kGenerate, quizOk({ { "taskId", 31 } }));
    stub.onJson("GET", kTask, quizOk({ { "status", "RUNNING" } }));
    openQuiz();
    start();
    ASSERT_TRUE(waitUntil([&] { return stub.requestsUnder("/api/").size() >= 1; }));
    // Leaves during the sleep before the first poll, when a timer is still pending that could wake
    // the abandoned run.
    ASSERT_TRUE(waitUntil([&] { return clock->hasTimerDueIn(std::chrono::seconds(2)); }));
    harness->router().go(locations::notes());
    settle();
    // find() returns only visible widgets, so null means the page is gone or hidden. config() and
    // question() go through page() and cannot be used from here on.
    EXPECT_EQ(page(), nullptr);
    // Passes the moment at which the first poll would have been due.
    clock->advance(2s);
    settle();
    EXPECT_EQ(polls(), 0u);
}

} // namespace
} // namespace kestrine::test
