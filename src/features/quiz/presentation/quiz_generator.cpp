/*
 * Runs one generation from the request to the loaded questions as a coroutine. generate asks for
 * the task, lets pollUntilDone wait for its end, then loads the article's latest questions. Both
 * methods use the members after suspending, so the generator must outlive the task it returns.
 */
#include "features/quiz/presentation/quiz_generator.h"

#include "core/async/clock.h"
#include "core/errors/app_failure.h"
#include "features/study/study_providers.h"

namespace kestrine {

namespace {

const QString kQuizGeneratorTaskFailed = QStringLiteral("服务端出题失败，请重试");
const QString kQuizGeneratorTimedOut = QStringLiteral("出题超时，请稍后在「结果」页查看");
const QString kQuizGeneratorNoQuestions = QStringLiteral("服务端暂未生成题目，请稍后重试");

const QString kQuizGeneratorCompleted = QStringLiteral("COMPLETED");
const QString kQuizGeneratorFailed = QStringLiteral("FAILED");

} // namespace

QuizGenerator::QuizGenerator(std::shared_ptr<StudyRemote> remote, std::shared_ptr<Clock> clock)
    : _remote(std::move(remote))
    , _clock(std::move(clock))
{
}

QCoro::Task<std::optional<std::vector<QuizQuestion>>> QuizGenerator::generate(
    QPointer<QObject> owner, qint64 articleId, qint64 count, std::optional<QStringList> types)
{
    QCoro::Task<qint64> asking = _remote->generateQuestions(articleId, count, std::move(types));
    const qint64 taskId = co_await std::move(asking);
    QCoro::Task<bool> polling = pollUntilDone(owner, taskId);
    const bool completed = co_await std::move(polling);
    if (!completed) {
        co_return std::nullopt;
    }
    // Loaded by article and not by task, so this must come after the task has completed; earlier
    // it could return an older set.
    QCoro::Task<std::vector<QuizQuestion>> loading = _remote->latestQuestions(articleId);
    std::vector<QuizQuestion> questions = co_await std::move(loading);
    if (questions.empty()) {
        throw StateError(kQuizGeneratorNoQuestions);
    }
    co_return questions;
}

QCoro::Task<bool> QuizGenerator::pollUntilDone(QPointer<QObject> owner, qint64 taskId)
{
    // Each round sleeps before it asks: 60 rounds of 2 seconds make 120 seconds of waiting, plus
    // the time of the requests.
    for (int attempt = 0; attempt < kMaxPolls; ++attempt) {
        QCoro::Task<> waiting = _clock->sleep(std::chrono::seconds(kPollSeconds));
        co_await std::move(waiting);
        // Checked after the sleep, so that no further request is sent for an owner that has gone.
        if (!owner) {
            co_return false;
        }
        QCoro::Task<QString> asking = _remote->pollTask(taskId);
        const QString status = co_await std::move(asking);
        // A status other than these two counts as still running and leads to the next round.
        if (status == kQuizGeneratorCompleted) {
            co_return true;
        }
        if (status == kQuizGeneratorFailed) {
            throw StateError(kQuizGeneratorTaskFailed);
        }
    }
    throw StateError(kQuizGeneratorTimedOut);
}

} // namespace kestrine
