#pragma once

#include "features/study/domain/quiz_models.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class Clock;
class StudyRemote;

// One generation of quiz questions on the service: asks for them, polls the generation task on
// the clock and loads the newest questions of the article.
class QuizGenerator final {
public:
    static constexpr int kPollSeconds = 2;
    static constexpr int kMaxPolls = 60;

    QuizGenerator(std::shared_ptr<StudyRemote> remote, std::shared_ptr<Clock> clock);

    // The questions; none when `owner` went away while it waited (the task goes on at the
    // service). A failed task, a task that does not end within the polls and an empty result fail
    // with a StateError carrying the sentence to show; other failures pass on as they are.
    QCoro::Task<std::optional<std::vector<QuizQuestion>>> generate(
        QPointer<QObject> owner, qint64 articleId, qint64 count, std::optional<QStringList> types);

private:
    // True once the task completed, false when `owner` went away.
    QCoro::Task<bool> pollUntilDone(QPointer<QObject> owner, qint64 taskId);

    std::shared_ptr<StudyRemote> _remote;
    std::shared_ptr<Clock> _clock;
};

} // namespace kestrine
