#pragma once

#include "core/navigation/page_context.h"
#include "core/session/account_guard.h"
#include "core/session/learner_watcher.h"
#include "features/study/domain/quiz_models.h"
#include "features/study/domain/study_models.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace kestrine {

class ExclusiveColumn;
class QuizConfigView;
class QuizQuestionView;
class QuizResultView;
class StudyRemote;

// An AI reading quiz on one learning document. The learner picks the number and kinds of
// questions and, with several uploaded chapters, the chapter; the service writes the questions
// while the page polls its task; the learner answers them one by one, each verdict coming from the
// service, and ends with the share of right answers. Nothing is stored on this machine.
class QuizPage final : public QWidget {
    Q_OBJECT
public:
    enum class Phase { config, generating, quizzing, result };

    QuizPage(QString documentId, PageContext context, QWidget* parent = nullptr);
    ~QuizPage() override;
    Q_DISABLE_COPY_MOVE(QuizPage)

    // The service article of every chapter that has one, in the chapters' order.
    static std::vector<qint64> articleIdsOf(const std::vector<ChapterInfo>& chapters);

    const QString& documentId() const { return _documentId; }
    Phase phase() const { return _phase; }
    // The error line, empty while none is shown.
    QString errorText() const;
    QuizConfigView* configView() const { return _config; }
    QuizQuestionView* questionView() const { return _question; }
    QuizResultView* resultView() const { return _result; }

private:
    void setupView();
    QWidget* setupGenerating(QWidget* parent);
    std::vector<qint64> articleIds() const;
    void render();
    void renderQuestion();

    void chooseCount(int count);
    void toggleType(QuestionType type);
    void chooseArticle(qint64 articleId);
    void startGeneration();
    QCoro::Task<> generate();
    void answer(int optionIndex);
    QCoro::Task<> submitAnswer(int optionIndex);
    void next();
    void again();

    QString _documentId;
    PageContext _context;

    QLabel* _error = nullptr;
    ExclusiveColumn* _phases = nullptr;
    QuizConfigView* _config = nullptr;
    QWidget* _generating = nullptr;
    QuizQuestionView* _question = nullptr;
    QuizResultView* _result = nullptr;

    Phase _phase = Phase::config;
    int _count = 5;
    std::vector<QuestionType> _types;
    std::optional<QString> _errorText;
    bool _busy = false;
    std::optional<qint64> _chosenArticleId;
    std::vector<QuizQuestion> _questions;
    size_t _index = 0;
    std::optional<int> _chosenOption;
    std::optional<AnswerResult> _answer;
    int _correctCount = 0;
    // The learner the questions were generated for and that learner's study client: the answers go
    // out with it.
    AccountGuard _quizLearner;
    std::shared_ptr<StudyRemote> _quizRemote;
    // Raised whenever another question comes up, so its tiles are made once.
    int _questionSerial = 0;
    int _shownQuestionSerial = -1;
    LearnerWatcher _learner;
};

} // namespace kestrine
