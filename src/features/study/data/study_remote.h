#pragma once

#include "core/json/json.h"
#include "features/quiz/domain/quiz_models.h"
#include "features/study/data/mobile_api.h"
#include "features/study/domain/study_models.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class Clock;
class HttpClient;

// Everything the study side asks of the service: chapter upload and analysis, file and web import,
// quizzes, the wrong-question book, reading time and the official word books. It reads the
// service's envelope with EnvelopeRule::requireSuccessOr: any answer but code "200" is a StateError
// with one sentence, so the screens show their own text. Transport failures pass on as the HTTP client's errors; data
// of the wrong shape fails with a FormatError. Nothing is retried here. Keeps no state between calls.
class StudyRemote final {
public:
    static constexpr qint64 kMaxFileBytes = 20 * 1024 * 1024;

    StudyRemote(std::shared_ptr<HttpClient> client, std::shared_ptr<Clock> clock);

    // The `data` of an envelope whose code reads "200" (null when absent); anything else throws.
    static Json unwrap(Json&& body);
    // The objects of a list, or of the first list under "content", "records" or "list" of an object.
    static std::vector<Json> asList(const Json& value);

    QCoro::Task<std::vector<WrongQuestionItem>> listWrongQuestions();
    QCoro::Task<WrongQuestionItem> retryWrong(qint64 wrongId);
    QCoro::Task<AnswerResult> answerQuestion(
        qint64 questionId, qint64 answerIndex, std::optional<qint64> articleId = {});
    QCoro::Task<std::vector<QuizQuestion>> latestQuestions(qint64 articleId);
    // The id of the generation task.
    QCoro::Task<qint64> generateQuestions(qint64 articleId, qint64 count, std::optional<QStringList> types = {});
    // The task's status word, "QUEUED" when the answer has none.
    QCoro::Task<QString> pollTask(qint64 taskId);
    // The whole task.
    QCoro::Task<Json> task(qint64 taskId);
    // The analysis result of an article at a learner level.
    QCoro::Task<Json> result(qint64 articleId, qint64 level);
    QCoro::Task<> recordReading(qint64 articleId, qint64 seconds);

    QCoro::Task<std::vector<OfficialBook>> listOfficialBooks();
    QCoro::Task<std::vector<OfficialUnit>> listOfficialUnits(QString bookId);
    QCoro::Task<std::vector<OfficialWordRel>> listOfficialWords(QString bookId, qint64 unitId);
    // How many words were imported.
    QCoro::Task<qint64> importOfficialUnits(QString bookId, std::vector<qint64> unitIds);
    QCoro::Task<qint64> importOfficialBook(QString bookId);

    // Starts the analysis of an uploaded article; the task id.
    QCoro::Task<qint64> start(qint64 articleId);
    // Uploads a chapter's text; the service's article id.
    QCoro::Task<qint64> uploadChapter(QString title, QString content);

    // The text of a file: TXT and MD are decoded here, PDF and DOCX parsed by the service.
    QCoro::Task<ImportedText> file(QString fileName, QByteArray bytes);
    // The text of a web page, fetched by the service.
    QCoro::Task<ImportedText> url(QString address);

private:
    QCoro::Task<Json> getData(QString path, Json query);
    QCoro::Task<Json> getData(QString path);
    QCoro::Task<Json> postData(QString path, Json body);
    QCoro::Task<Json> postData(QString path);

    std::shared_ptr<HttpClient> _client;
    MobileApi _api;
};

} // namespace kestrine
