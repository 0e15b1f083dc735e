#pragma once

#include "core/async/async_value.h"
#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/study/domain/quiz_models.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kestrine {

class ExclusiveColumn;
class QuizQuestionView;
class StudyRemote;
class WrongQuestionCard;

// The learner's wrong-question book, kept by the service: the first page of entries with their
// kind and how often each was answered wrongly, and a review of one entry, which the service hands
// out again and judges. Nothing is stored on this machine. The book on screen is the learner's whose
// session it was loaded in: its entries are opened and answered with that learner's client, and
// when another learner takes the session the page shows that learner's book instead.
class WrongQuestionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit WrongQuestionsPage(PageContext context, QWidget* parent = nullptr);
    ~WrongQuestionsPage() override;
    Q_DISABLE_COPY_MOVE(WrongQuestionsPage)

    bool isReviewing() const { return _entry.has_value(); }
    QToolButton* refreshButton() const { return _refresh; }
    // The list's current state widget: the spinner, the failure, the empty note or the list.
    QWidget* currentListState() const;
    QWidget* loadingState() const { return _loading; }
    QWidget* failureState() const { return _failure; }
    QWidget* emptyState() const { return _empty; }
    QWidget* entriesState() const { return _entries; }
    const std::vector<WrongQuestionCard*>& cards() const { return _cards; }
    QuizQuestionView* reviewView() const { return _review; }

private:
    void setupView();
    void render();
    void showEntries(const std::vector<WrongQuestionItem>& items);

    void reload();
    void learnerChanged();
    QCoro::Task<> load();
    void openEntry(qint64 wrongId);
    QCoro::Task<> openRetry(qint64 wrongId);
    void answer(int optionIndex);
    QCoro::Task<> submit(int optionIndex);
    void backToList();
    void showSnackBar(const QString& text);

    PageContext _context;
    LearnerWatcher _learner;
    // The study client of the learner whose book the list shows.
    std::shared_ptr<StudyRemote> _bookRemote;

    QToolButton* _refresh = nullptr;
    ExclusiveColumn* _modes = nullptr;
    ExclusiveColumn* _listStates = nullptr;
    QWidget* _loading = nullptr;
    QWidget* _failure = nullptr;
    QWidget* _empty = nullptr;
    QWidget* _entries = nullptr;
    QVBoxLayout* _entryColumn = nullptr;
    std::vector<WrongQuestionCard*> _cards;
    QuizQuestionView* _review = nullptr;

    AsyncValue<std::vector<WrongQuestionItem>> _list = AsyncValue<std::vector<WrongQuestionItem>>::loading();
    std::optional<WrongQuestionItem> _entry;
    std::optional<int> _chosenOption;
    std::optional<AnswerResult> _answer;
    bool _busy = false;
    // Only the newest load of the list, and the newest opened entry, are shown.
    int _listGeneration = 0;
    int _openGeneration = 0;
    int _shownListGeneration = -1;
    int _reviewSerial = 0;
    int _shownReviewSerial = -1;
};

} // namespace kestrine
