#pragma once

// The quiz page on the root view: helpers shared by its tests.
#include "quiz/quiz_fixture.h"

#include "core/navigation/locations.h"
#include "features/quiz/presentation/quiz_chip.h"
#include "features/quiz/presentation/quiz_config_view.h"
#include "features/quiz/presentation/quiz_feedback_card.h"
#include "features/quiz/presentation/quiz_option_tile.h"
#include "features/quiz/presentation/quiz_page.h"
#include "features/quiz/presentation/quiz_question_view.h"
#include "features/quiz/presentation/quiz_result_view.h"
#include "features/quiz/presentation/quiz_style.h"
#include "support/utf8.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>

namespace kestrine::test {

inline const std::string kGenerate = "/api/articles/55/questions/generate";
inline const std::string kTask = "/api/tasks/31";
inline const std::string kQuestions = "/api/articles/55/questions";

// `count` questions of article 55 with three options each; ids from 1.
inline Json quizQuestions(int count)
{
    Json list = Json::array();
    for (int i = 1; i <= count; ++i) {
        list.push_back({ { "id", i }, { "articleId", 55 }, { "type", i % 2 ? "DETAIL" : "MAIN_IDEA" },
            { "stem", "Question " + std::to_string(i) + ": what does the passage say?" },
            { "options", { "Option one", "Option two", "Option three" } } });
    }
    return list;
}

class QuizPageTest : public QuizScreenTest {
protected:
    void SetUp() override
    {
        QuizScreenTest::SetUp();
        chapters = std::vector<ChapterInfo> { quizChapter(0, 55) };
    }

    QuizPage* page() { return find<QuizPage>(QStringLiteral("QuizPage")); }
    QuizConfigView* config() { return page()->configView(); }
    QuizQuestionView* question() { return page()->questionView(); }
    void openQuiz() { open(locations::document(QStringLiteral("doc-1")).quiz()); }
    size_t polls() const { return stub.requestsTo(kTask).size(); }

    // Moves the fake clock on two seconds at a time whenever something sleeps on it, until the
    // task was asked for `count` times. Each poll gets its own wait, so a busy machine that is slow
    // to answer sixty requests does not fail the test.
    bool pollTo(size_t count)
    {
        while (polls() < count) {
            const size_t before = polls();
            const bool next = waitUntil([&] {
                if (polls() == before && clock->hasTimerDueIn(std::chrono::seconds(2))) {
                    clock->advance(std::chrono::seconds(2));
                }
                return polls() > before;
            });
            if (!next) {
                return false;
            }
        }
        return true;
    }
    void chooseType(const char* label)
    {
        for (QuizChip* chip : config()->typeChips()) {
            if (chip->text() == s(label)) {
                click(chip);
                return;
            }
        }
        ADD_FAILURE() << label;
    }
    void start() { click(config()->startButton()); }
    // A task that completes at its first poll with `questions`.
    void serveQuestions(const Json& questions)
    {
        stub.onJson("POST", kGenerate, quizOk({ { "taskId", 31 } }));
        stub.onJson("GET", kTask, quizOk({ { "status", "COMPLETED" } }));
        stub.onJson("GET", kQuestions, quizOk(questions));
    }
    // Starts and waits for the questions.
    void startAndAnswerable()
    {
        start();
        ASSERT_TRUE(pollTo(1));
        ASSERT_TRUE(waitUntil([&] { return page()->phase() == QuizPage::Phase::quizzing; }));
        settle();
    }
    // Answers the current question with `option` and waits for the verdict.
    void answerWith(int option)
    {
        ASSERT_LT(option, question()->tiles().size());
        click(question()->tiles()[option]);
        ASSERT_TRUE(waitUntil([&] { return question()->feedback() != nullptr; }));
    }
    void answerRoute(qint64 questionId, Json result)
    {
        stub.onJson("POST", "/api/questions/" + std::to_string(questionId) + "/answer", quizOk(std::move(result)));
    }
};
} // namespace kestrine::test
